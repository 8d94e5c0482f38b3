#include "patch/patcher_identity.h"

#include "patch/patch_session.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/process.h"

std::optional<std::string> FileMd5Hex(const std::filesystem::path& path) {
  return platform::FileDigestHex(path, platform::DigestKind::kMd5);
}

bool MakePatcherIdentity(PatchSession& app, const std::wstring& fileName,
                         const std::filesystem::path& executable) {
  const auto digest = FileMd5Hex(executable.empty() ? platform::ExecutablePath() : executable);
  if (!digest) return false;
  app.SetPatcherDigest(*digest);
  if (fileName.empty()) return true;
  return platform::WriteFileAtomically(platform::ResolvePath(fileName), *digest);
}
