/*
 * Copies a served release over HTTP into a local folder shaped like the web root.
 * CopyServedRelease works out the layout under that folder and fetches the check folder's files:
 * manifest, signature and both ids must answer 200, while the patcher digest, settings and
 * deletion list may be absent. It then parses the downloaded manifest and fetches the patcher it
 * names, then each archive, its index and the chunked copies that index lists. Every download goes
 * through Fetch, whose two libcurl callbacks share one Transfer to cap the body and keep the
 * Cache-Control header. Only the check folder's answers are recorded in the returned ServedCopy.
 */
#include "publish/served_copy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "patch/release/archive_index.h"
#include "patch/release/release_manifest.h"
#include "platform/files.h"
#include "publish/publish_error.h"
#include "publish/server_layout.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// Far above any id, signature, settings file or deletion list.
constexpr std::uint64_t kMaxSmallFileBytes = 16 * 1024 * 1024;

// Every remote failure exits with kExitVerificationFailed; only a local file that cannot be opened
// uses kExitCannotWrite.
[[noreturn]] void Fault(const std::string& what) {
  throw PublishError(kExitVerificationFailed, what);
}

struct Answer {
  long status = 0;
  std::string cacheControl;
};

// Passed to both callbacks as their user pointer. `received` counts every byte offered, even past
// the bound, so Fetch can tell an oversized answer from other transfer errors.
struct Transfer {
  std::ofstream* out = nullptr;
  std::uint64_t maxBytes = 0;
  std::uint64_t received = 0;
  std::string cacheControl;
};

// Returning fewer bytes than offered makes libcurl abort the transfer with a write error. With
// maxBytes 100 and chunks of 60 then 50, `received` reaches 110 on the second call, nothing more
// is written and the transfer ends.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer->received += bytes;
  if (transfer->received > transfer->maxBytes) return 0;  // ends the transfer
  transfer->out->write(data, static_cast<std::streamsize>(bytes));
  // A failed stream write also aborts the transfer.
  return *transfer->out ? bytes : 0;
}

// Matches the header name case-insensitively and trims the value, including the line's trailing
// CRLF; a repeated Cache-Control header keeps the last value.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::string_view kName = "cache-control:";
  if (lower.rfind(kName, 0) == 0) {
    std::string value = line.substr(kName.size());
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
      value.pop_back();
    value.erase(0, value.find_first_not_of(" \t"));
    transfer->cacheControl = value;
  }
  // Returning the full length lets libcurl go on; any other value would abort the transfer.
  return size * count;
}

// GETs `url` into `path`, at most `maxBytes`; a 404 leaves no file.
Answer Fetch(const std::string& url, const fs::path& path, std::uint64_t maxBytes) {
  // An error here is not reported itself: the ofstream below then fails to open and reports the
  // path.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  // The file exists before the request is made, so every failing path below removes it again.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw PublishError(kExitCannotWrite, "cannot write " + path.string());
  Transfer transfer{&out, maxBytes};
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  if (!easy) Fault("cannot make an HTTP request");
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Stops libcurl from using signals for its timeouts; a transfer slower than 1024 bytes/s for 60
  // s is aborted.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  const CURLcode result = curl_easy_perform(e);
  // Closed first so the file is flushed before it is kept, or released before it is removed.
  out.close();
  Answer answer;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.cacheControl = transfer.cacheControl;
  // Checked before `result`, so an oversized answer is reported by its bound rather than as
  // libcurl's write error.
  if (transfer.received > maxBytes) {
    fs::remove(path, ignored);
    Fault(url + " sends more than the " + std::to_string(maxBytes) + " bytes it may have");
  }
  if (result != CURLE_OK) {
    fs::remove(path, ignored);
    Fault(url + ": " + curl_easy_strerror(result));
  }
  // libcurl treats a 404 as a successful transfer. The body it wrote is removed and the status is
  // returned, so the caller decides whether the file was required.
  if (answer.status != 200) fs::remove(path, ignored);
  return answer;
}

std::string Join(std::string base, const std::string& relative) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + relative;
}

}  // namespace

// A case-insensitive substring test: "No-Cache, public" passes, while "public, max-age=3600" or an
// empty header yields the fault.
std::optional<std::string> CachingFault(const std::string& name, const std::string& cacheControl) {
  std::string lower = cacheControl;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* fresh : {"no-cache", "no-store", "max-age=0"}) {
    if (lower.find(fresh) != std::string::npos) return std::nullopt;
  }
  return name + " is served with Cache-Control \"" + cacheControl +
         "\": caches may keep an old copy (see docs/serving.md)";
}

ServedCopy CopyServedRelease(const std::string& url, const fs::path& into,
                             const std::optional<std::string>& checkPath,
                             const std::optional<std::string>& patchPath) {
  // Paths are built under `into`; relative() turns each one into the URL suffix, written with
  // forward slashes.
  const ServerLayout layout = ResolveServerLayout(into, checkPath, patchPath);
  const auto relative = [&](const fs::path& path) {
    return path.lexically_relative(into).generic_string();
  };
  ServedCopy copy;
  const auto fetchCheckFile = [&](std::string_view name, std::uint64_t maxBytes, bool required) {
    const fs::path path = layout.CheckFile(name);
    const Answer answer = Fetch(Join(url, relative(path)), path, maxBytes);
    if (answer.status == 200) {
      copy.checkFolderCaching[std::string(name)] = answer.cacheControl;
    } else if (required) {
      Fault(Join(url, relative(path)) + " answers " + std::to_string(answer.status));
    }
  };
  // The manifest comes first and has its own bound, because every later size comes from it.
  fetchCheckFile(kReleaseManifestName, kMaxReleaseManifestBytes, true);
  fetchCheckFile(kReleaseSignatureName, kMaxSmallFileBytes, true);
  for (const std::string_view name : {server_file::kNewestVersion, server_file::kOldestVersion})
    fetchCheckFile(name, kMaxSmallFileBytes, true);
  for (const std::string_view name :
       {server_file::kPatcherDigest, server_file::kSettings, server_file::kDeleteList})
    fetchCheckFile(name, kMaxSmallFileBytes, false);

  std::string fault;
  // The copy just downloaded is what gets parsed; its signature is not verified here.
  const auto manifest = ParseReleaseManifest(
      platform::ReadFileBytes(layout.CheckFile(kReleaseManifestName), kMaxReleaseManifestBytes)
          .value_or(""),
      fault);
  if (!manifest) Fault("the served manifest is unreadable: " + fault);
  if (manifest->patcher) {
    // The manifest's size is the bound, so a patcher larger than signed fails as oversized.
    fetchCheckFile(server_file::kPatcher, manifest->patcher->size, true);
  }
  for (const ReleaseArchive& archive : manifest->archives) {
    const auto fetchPatchFile = [&](const std::string& path, std::uint64_t size) {
      const Answer answer =
          Fetch(Join(url, relative(layout.patchFolder / path)), layout.patchFolder / path, size);
      if (answer.status != 200) {
        Fault(Join(url, relative(layout.patchFolder / path)) + " answers " +
              std::to_string(answer.status));
      }
    };
    // Archives, indexes and copies go to the patch folder, each bounded by the size its listing
    // gives.
    fetchPatchFile(archive.path, archive.size);
    if (!archive.index) continue;
    fetchPatchFile(archive.index->path, archive.index->size);
    // The chunked copies the index lists, checked with it afterwards.
    const auto text =
        platform::ReadFileBytes(layout.patchFolder / archive.index->path, archive.index->size);
    const auto index = text ? ParseArchiveIndex(*text, fault) : std::nullopt;
    // An index that cannot be parsed only stops its chunked copies from being fetched; no fault is
    // raised here.
    if (!index) continue;
    for (const IndexedMember& member : index->members)
      if (member.blocks) fetchPatchFile(member.blocks->path, member.blocks->size);
  }
  return copy;
}

}  // namespace publish
