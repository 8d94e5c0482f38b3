/*
 * Turns the program's arguments into one Command. The first word picks the command; --help and
 * --version count only when they stand alone, and keygen takes exactly one folder. The other
 * commands go through Options, which checks every later argument against the command's allowed
 * names and flags before any field is read. Each request's fields are then filled by typed
 * accessors that throw a kExitUsage PublishError on a missing or malformed value. Nothing is read
 * from the disk here.
 */
#include "publish/command_line.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "patch/release/release_manifest.h"
#include "publish/publish_error.h"

namespace publish {
namespace {

// Beyond this an expiry no longer protects players from an old release being served again.
constexpr int kMaxExpiryDays = 3650;

[[noreturn]] void Usage(const std::string& what) {
  throw PublishError(kExitUsage, what);
}

// The options after the command word, each given once, each from the allowed set.
class Options {
 public:
  // `flags` take no value.
  Options(const std::vector<std::string>& arguments, std::initializer_list<std::string> allowed,
          std::initializer_list<std::string> flags = {}) {
    // Starts at 1 because arguments[0] is the command word. Flags store an empty value, and other
    // options consume the next argument even when it begins with "--". For example, {"release",
    // "--adopt", "--server", "/w"} gives {"--adopt": "", "--server": "/w"}.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& name = arguments[i];
      const bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
      if (!flag && std::find(allowed.begin(), allowed.end(), name) == allowed.end())
        Usage("unknown option \"" + name + "\" for " + arguments[0]);
      // An option that takes a value but comes last has nothing to read.
      if (!flag && i + 1 == arguments.size()) Usage(name + " needs a value");
      // The map accepts each name once, so a second occurrence of an option or a flag is refused.
      if (!values_.emplace(name, flag ? std::string() : arguments[++i]).second)
        Usage(name + " is given twice");
    }
  }

  bool Flag(const std::string& name) const { return values_.count(name) != 0; }

  std::optional<std::string> Get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  std::string Required(const std::string& name) const {
    auto value = Get(name);
    if (!value) Usage("missing " + name);
    return *value;
  }
  std::optional<std::filesystem::path> Path(const std::string& name) const {
    auto value = Get(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(*value);
  }
  int ExpiryDays() const {
    const auto days = Get("--expires");
    if (!days) return kDefaultExpiryDays;
    int value = 0;
    const char* end = days->data() + days->size();
    const auto [stop, error] = std::from_chars(days->data(), end, value);
    // from_chars must use up the whole text, so "30d" or "" are refused. The value must lie in 1
    // to 3650.
    if (error != std::errc() || stop != end || value < 1 || value > kMaxExpiryDays)
      Usage("--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
    return value;
  }
  std::optional<std::uint64_t> Bytes(const std::string& name) const {
    const auto text = Get(name);
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // from_chars for an unsigned type refuses a leading "-". A value of 0 is also refused.
    if (error != std::errc() || stop != end || value == 0) Usage(name + " takes a number of bytes above 0");
    return value;
  }
  std::optional<PatchVersion> Version(const std::string& name) const {
    auto text = Get(name);
    if (!text) return std::nullopt;
    const auto version = ParseCanonicalVersion(*text);
    if (!version) Usage(name + " \"" + *text + "\" is no version of the form X.Y.Z");
    return version;
  }

 private:
  std::map<std::string, std::string> values_;
};

ReleaseRequest ParseRelease(const std::vector<std::string>& arguments) {
  const Options options(
      arguments,
      {"--server", "--from", "--to", "--version", "--key", "--oldest", "--settings", "--patcher",
       "--delete-list", "--expires", "--check-path", "--patch-path", "--pub", "--block-threshold"},
      {"--adopt", "--force-key", "--no-block-copies"});
  ReleaseRequest request;
  request.webRoot = options.Required("--server");
  request.oldTree = options.Required("--from");
  request.newTree = options.Required("--to");
  // Checked first so that a missing --version reports "missing --version" instead of dereferencing
  // an empty optional on the next line.
  options.Required("--version");
  request.version = *options.Version("--version");
  request.privateKey = options.Required("--key");
  request.oldest = options.Version("--oldest");
  request.settings = options.Path("--settings");
  request.patcher = options.Path("--patcher");
  request.deleteList = options.Path("--delete-list");
  request.expiryDays = options.ExpiryDays();
  request.checkPath = options.Get("--check-path");
  request.patchPath = options.Get("--patch-path");
  request.publicKeys = options.Path("--pub");
  request.adopt = options.Flag("--adopt");
  request.forceKey = options.Flag("--force-key");
  // An explicit threshold replaces the request's default; --no-block-copies clears it, and the two
  // together are a usage error.
  if (const auto threshold = options.Bytes("--block-threshold")) request.blockThreshold = threshold;
  if (options.Flag("--no-block-copies")) {
    if (options.Get("--block-threshold"))
      Usage("--block-threshold and --no-block-copies exclude each other");
    request.blockThreshold.reset();
  }
  return request;
}

RefreshRequest ParseRefresh(const std::vector<std::string>& arguments) {
  const Options options(arguments,
                        {"--server", "--key", "--expires", "--check-path", "--patch-path", "--pub"},
                        {"--force-key"});
  RefreshRequest request;
  request.webRoot = options.Required("--server");
  request.privateKey = options.Required("--key");
  request.expiryDays = options.ExpiryDays();
  request.checkPath = options.Get("--check-path");
  request.patchPath = options.Get("--patch-path");
  request.publicKeys = options.Path("--pub");
  request.forceKey = options.Flag("--force-key");
  return request;
}

VerifyRequest ParseVerify(const std::vector<std::string>& arguments) {
  const Options options(arguments, {"--server", "--url", "--pub", "--check-path", "--patch-path"});
  VerifyRequest request;
  request.url = options.Get("--url");
  // Equal presence means both options were given or neither, and exactly one is required.
  if (request.url.has_value() == options.Get("--server").has_value())
    Usage("verify takes either --server DIR or --url URL");
  if (!request.url) request.webRoot = options.Required("--server");
  request.publicKeys = options.Required("--pub");
  request.checkPath = options.Get("--check-path");
  request.patchPath = options.Get("--patch-path");
  return request;
}

MirrorRequest ParseMirror(const std::vector<std::string>& arguments) {
  const Options options(arguments, {"--from", "--to", "--pub", "--check-path", "--patch-path"});
  MirrorRequest request;
  request.source = options.Required("--from");
  request.target = options.Required("--to");
  request.publicKeys = options.Required("--pub");
  request.checkPath = options.Get("--check-path");
  request.patchPath = options.Get("--patch-path");
  return request;
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) Usage("no command given");
  const std::string& command = arguments[0];
  if (command == "--help" && arguments.size() == 1) return HelpCommand{};
  if (command == "--version" && arguments.size() == 1) return VersionCommand{};
  if (command == "keygen") {
    // A second word starting with "--" is taken as a misplaced option, not as the folder.
    if (arguments.size() != 2 || arguments[1].starts_with("--")) Usage("keygen takes one folder");
    return KeygenCommand{arguments[1]};
  }
  if (command == "release") return ParseRelease(arguments);
  if (command == "refresh") return ParseRefresh(arguments);
  if (command == "verify") return ParseVerify(arguments);
  if (command == "mirror") return ParseMirror(arguments);
  // Usage never returns, so the function needs no return after it.
  Usage("unknown command \"" + command + "\"");
}

}  // namespace publish
