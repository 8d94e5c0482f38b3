#pragma once

// The outcome of the update sequence, thrown by value from the update pipeline and handled in one
// place, the end handler of the patch thread. Values outside 0..7 can be thrown and are reported
// without a message.
enum class eThrowType : int {
  kDone = 0,            // the sequence completed
  kFailed = 1,          // a step failed
  kNoConnection = 2,    // server not reachable, or settings missing
  kCancelled = 3,       // declined or cancelled by the user
  kVersionMissing = 4,  // version chain broken
  kPatchIdMissing = 5,  // "patch.id" missing
  kVersionTooOld = 6,   // installed version too old for automatic patching
  // The server's signed release is older than the one this game folder accepted (a mirror or a
  // cache that lags behind): nothing to update from it, and the game folder holds the release
  // it accepted.
  kOlderRelease = 7,
};
