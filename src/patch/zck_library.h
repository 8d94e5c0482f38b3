#pragma once
// libzck's header for C++: it declares its functions without C linkage of their own.

extern "C" {
#include <zck.h>
}
