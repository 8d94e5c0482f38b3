#pragma once
// How the update pipeline fails: it logs the operation and the source line, then throws the
// outcome for the patch thread's end handler.

#include "common/log/log.h"
#include "common/log/throw_type.h"

[[noreturn]] inline void ThrowFailure(const char* operation, int line, eThrowType outcome) {
  LogPrint("[%s]-[%d] throw failed\n", operation, line);
  throw outcome;
}
