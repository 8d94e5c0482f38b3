#pragma once
// Reading a zip archive for minizip through one file descriptor and two read-ahead windows.
// minizip's stdio functions seek before every 16 KiB read of member data and read headers a few
// bytes at a time, and unpacking alternates between the central directory at the end of the file
// and the member data: two system calls per small read. With one window staying on the
// directory and one following the data, a whole archive takes a few large reads.

#include <minizip/ioapi.h>

// Read-only functions for unzOpen2_64; the path given there is a NUL-terminated narrow path.
// Opening anything but a regular file fails. A read error shows through the error test, as
// minizip expects.
zlib_filefunc64_def WindowedReadFunctions();
