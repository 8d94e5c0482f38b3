#pragma once
// The identity files of the game folder: tiny text files holding one version each
// ("patch.id" the installed version, "patch_new.id" the server's, "patch_mn.id" the oldest the
// server can patch from), read leniently and written atomically.

#include <string_view>

#include "patch/patch_version.h"

class CPatchProcess;

namespace identity {
inline constexpr std::wstring_view kInstalled = L"patch.id";
inline constexpr std::wstring_view kServerVersion = L"patch_new.id";
inline constexpr std::wstring_view kOldestPatchable = L"patch_mn.id";
inline constexpr std::wstring_view kOldestPatchableOnFailure = L"patch_mn.ID";
inline constexpr std::wstring_view kPatchTemp = L"PATCH.TMP";
inline constexpr std::wstring_view kBlocksPatching = L"m_patch.id";
inline constexpr std::wstring_view kServerOldest = L"start.id";
}  // namespace identity

// The version in an identity file: three decimal numbers separated by "."; whatever follows the
// third number's digits is ignored. 0 when the file is missing, empty, or not three numbers.
// Sets the status line to message 34 when the file has content.
PatchVersion ReadIdVersion(CPatchProcess& app, std::wstring_view path);

// The parsing alone, for text already read.
PatchVersion ParseIdVersion(std::string_view text);

// Replaces "patch.id" with `version` in text form, atomically: a crash leaves the old or the new
// content, never a mix or an empty file. False when it could not be written.
bool WriteInstalledVersion(PatchVersion version);

// Reads "patch.id"; when it holds another version than `installedVersion`, updates the label and
// returns true.
bool RefreshVersionLabel(CPatchProcess& app);
