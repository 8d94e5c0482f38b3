#pragma once
// The two version checks against the check server. Both leave the target version of the chain
// in the application object and throw eThrowType on a failed transfer.

class PatchSession;

namespace AssetPatchCoreUtil {

// Fetches "start.id" to "patch_mn.id": true when the installed version can be patched (it is at
// least one build below the oldest version the server holds an archive for).
bool OriginalPatchMinIDCheck(PatchSession& app);

// Fetches the server's "patch.id" to "patch_new.id": true when the server's version is newer.
bool OriginalPatchIDCheck(PatchSession& app);

}  // namespace AssetPatchCoreUtil
