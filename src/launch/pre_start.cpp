#include "launch/pre_start.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include "common/log/log.h"
#include "common/log/throw_type.h"
#include "launch/delete_list.h"
#include "patch/ftp_mgr.h"
#include "patch/patch_session.h"
#include "patch/release/release_manifest.h"
#include "patch/server_binding.h"
#include "platform/files.h"

namespace {

constexpr std::wstring_view kDeleteList = L"delete.txt";
// Far beyond any list of paths; a larger download is not a list.
constexpr std::uintmax_t kMaxListBytes = 16 * 1024 * 1024;

// A list that cannot be read or applied is left aside with a trace line; the game starts anyway.
void ApplyDownloadedList(const std::filesystem::path& local) {
  int error = 0;
  try {
    if (const auto bytes = platform::ReadFileBytes(local, kMaxListBytes)) {
      ApplyDeleteList(*bytes, std::filesystem::current_path());
      return;
    }
    error = EIO;
  } catch (const std::filesystem::filesystem_error& failure) {
    error = failure.code().value();
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  LogPrint("[%s]-[%d] PrestartGame failed(%d)\n", "CPatchProcess::PreStartGame", __LINE__, error);
}

}  // namespace

void ApplyServerDeleteList(PatchSession& session, CFTPMgr& manager) {
  // A patcher that verifies releases applies only the list its verified release signed.
  const bool verifying = session.releaseKeys.has_value();
  const auto release = session.release();
  if (verifying && (!release || !release->deleteListSha256)) {
    LogPrint("[%s] no signed deletion list\n", "CPatchProcess::PreStartGame");
    return;
  }
  if (!BindCheckServer(session, manager)) return;
  // Only a list the server has is applied: an error page is no list of files to delete.
  std::uint64_t size = 0;
  std::uint32_t status = 0;
  bool downloaded = false;
  std::string sha256;
  try {
    downloaded = manager.GetFileSize(kDeleteList, size, status) && status == 200 &&
                 manager.GetFile(
                     kDeleteList, kDeleteList, false, verifying ? &sha256 : nullptr,
                     manager.Document(release && release->deleteListSize ? *release->deleteListSize
                                                                         : kMaxListBytes)) != 0;
  } catch (eThrowType) {
    // Cancelled, or no host of the check server answered: there is no list to apply.
  }
  if (downloaded && verifying && sha256 != *release->deleteListSha256) {
    LogPrint("[%s] \"delete.txt\" is not the signed deletion list\n",
             "CPatchProcess::PreStartGame");
    downloaded = false;
  }
  const std::filesystem::path local = platform::ResolvePath(kDeleteList);
  if (downloaded) ApplyDownloadedList(local);
  platform::RemoveFile(local);
  manager.Reset();
}
