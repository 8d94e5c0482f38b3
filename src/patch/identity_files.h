#pragma once
// The identity files of the game folder: tiny text files holding one version each
// ("patch.id" the installed version, "patch_new.id" the server's, "patch_mn.id" the oldest the
// server can patch from), read leniently and written atomically.

#include <cstdint>
#include <optional>
#include <string_view>

#include "patch/patch_version.h"
#include "platform/files.h"

class PatchSession;

namespace identity {
// Far beyond a version and its password; a larger file is no identity file.
inline constexpr std::uint64_t kMaxFileBytes = 64 * 1024;
inline constexpr std::wstring_view kInstalled = L"patch.id";
inline constexpr std::wstring_view kServerVersion = L"patch_new.id";
inline constexpr std::wstring_view kOldestPatchable = L"patch_mn.id";
inline constexpr std::wstring_view kOldestPatchableOnFailure = L"patch_mn.ID";
inline constexpr std::wstring_view kPatchTemp = L"PATCH.TMP";
inline constexpr std::wstring_view kBlocksPatching = L"m_patch.id";
inline constexpr std::wstring_view kServerOldest = L"start.id";
}  // namespace identity

// The version in an identity file: three decimal numbers separated by "."; whatever follows the
// third number's digits is ignored. 0 when the file is missing, empty, not three numbers, or a
// number does not fit in 32 bits (major and minor keep their low 16 bits).
// Sets the status line to message 34 when the file has content.
PatchVersion ReadIdVersion(PatchSession& app, std::wstring_view path);

// True when the file spells the version 0.0.0 out ("0.0.0"), as opposed to holding no version.
bool HoldsZeroVersion(std::wstring_view path);

// The parsing alone, for text already read.
PatchVersion ParseIdVersion(std::string_view text);

// "patch.id" with `version` in text form, written beside the old one and not yet flushed, for the
// caller to flush together with the files it names and then commit: a crash leaves the old or
// the new content, never a mix or an empty file. Nothing when it could not be written.
std::optional<platform::StagedFile> StageInstalledVersion(PatchVersion version);

// The end of a successful run: the server's identity ("patch_new.id", when there is one) replaces
// "patch.id" in one step, unless it is no version or older than the installed one: the installed
// identity never moves backwards. "patch_new.id" is gone afterwards.
void AdoptServerVersion();

// Reads "patch.id"; when it holds another version than `installedVersion`, updates the label and
// returns true.
bool RefreshVersionLabel(PatchSession& app);
