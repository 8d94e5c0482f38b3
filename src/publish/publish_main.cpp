// patcher-publish: the operator's side of signed releases. It makes the release key pair,
// publishes a version into a web server's folder (the archive from two game trees, the ids, the
// patcher, the settings, the deletion list and a signed manifest of all of it), checks a
// published folder as a patcher would, and copies one to a mirror.
//
// The exit codes are listed by --help (PrintHelp), which is also where the manual page
// patcher-publish.1 is made from.

#include <ctime>
#include <iostream>
#include <variant>

#include "common/build_info.h"
#include "patch/patch_version.h"
#include "platform/debug_output.h"
#include "publish/command_line.h"
#include "publish/key_files.h"
#include "publish/publish_error.h"

namespace {

using namespace publish;

// Takes the stream because it goes both to standard output at the head of --help and to standard
// error after a usage error.
void PrintSynopsis(std::ostream& out) {
  // One line each: help2man takes every line of the synopsis for a form of the command.
  out << "Usage: patcher-publish keygen DIR\n"
         "  or:  patcher-publish release --server DIR --from OLD_TREE --to NEW_TREE "
         "--version X.Y.Z --key FILE [--oldest X.Y.Z] [--settings FILE] [--patcher FILE] "
         "[--delete-list FILE] [--expires DAYS] [--check-path PATH] [--patch-path PATH] "
         "[--pub FILE] [--adopt] [--force-key] [--block-threshold BYTES | --no-block-copies]\n"
         "  or:  patcher-publish refresh --server DIR --key FILE [--expires DAYS] [--check-path "
         "PATH] [--patch-path PATH] [--pub FILE] [--force-key]\n"
         "  or:  patcher-publish verify (--server DIR | --url URL) --pub FILE [--check-path PATH] "
         "[--patch-path PATH]\n"
         "  or:  patcher-publish mirror --from DIR --to DIR --pub FILE [--check-path PATH] "
         "[--patch-path PATH]\n"
         "  or:  patcher-publish --help | --version\n";
}

// Laid out for help2man: the synopsis, a description, "Commands:", "Options:", the custom
// section "*Exit status*".
void PrintHelp(std::ostream& out) {
  // The exit codes listed below match the constants of PublishError's header (0, 1, 64, 65, 66,
  // 73, 75), so a change to one needs the matching line here too.
  PrintSynopsis(out);
  // The headings "Commands:", "Options:" and "*Exit status*" and the two-column indentation are
  // what help2man reads, so changing them changes the layout of the manual page.
  out << "Publishes Korvantis game versions into the folder a web server serves to the\n"
         "patcher, with a release manifest signed by the operator's key, checks a\n"
         "published folder as the patcher will, and copies it to mirrors.\n"
         "\n"
         "Commands:\n"
         "  keygen      write the key pair release.key (private, mode 0600) and release.pub\n"
         "              (for the patcher's resource archive) into DIR; an existing key is\n"
         "              never overwritten\n"
         "  release     publish version X.Y.Z: its archive holds every file added or changed\n"
         "              from OLD_TREE to NEW_TREE; files deleted between them are listed on\n"
         "              standard output for the deletion list. The manifest is signed anew\n"
         "              and covers every archive from the oldest version on. What the\n"
         "              server holds must match the manifest signed before, or nothing is\n"
         "              written; running a publication that stopped half-way again finishes it\n"
         "  refresh     sign the served release again, with a new expiry: before the manifest\n"
         "              expires while no new version is due, or with a new key. Every entry\n"
         "              comes from the manifest signed before, none from the served files\n"
         "  verify      check the signature, the expiry, every file the manifest names, the\n"
         "              ids and the chain of archives; one line per check\n"
         "  mirror      copy the release served from the --from folder into the --to folder\n"
         "              (another server's web root), once it verifies as with verify: the\n"
         "              archives and indexes first, release.sig and release.json last, each\n"
         "              file complete under a hidden name before it is renamed into place;\n"
         "              files the target holds already are not copied again\n"
         "\n"
         "Options:\n"
         "  --server DIR        the web server's root folder of the release\n"
         "  --url URL           with verify: the address the release is served at (a web\n"
         "                      server, mirror or cache), checked over HTTP as a patcher sees\n"
         "                      it, and its check folder's caching\n"
         "  --from OLD_TREE     the game folder of the version before; with mirror, the\n"
         "                      web root to copy\n"
         "  --to NEW_TREE       the game folder of the new version; with mirror, the web\n"
         "                      root to copy into (made when missing)\n"
         "  --version X.Y.Z     the new version, above the one published before\n"
         "  --key FILE          the private key (release.key) that signs the manifest\n"
         "  --oldest X.Y.Z      the oldest version whose archive players may start from\n"
         "                      (default: the published start.id, else X.Y.Z)\n"
         "  --settings FILE     the plain PatcherConfig.ini to publish enciphered as\n"
         "                      patcherconfig.bin; its SUB_ADDRESS values name the folders\n"
         "  --patcher FILE      the patcher executable to publish as Patcher.exe\n"
         "  --delete-list FILE  the deletion list to publish as delete.txt\n"
         "  --expires DAYS      the manifest's lifetime in days (default: 90); refresh or\n"
         "                      publish again before it ends\n"
         "  --check-path PATH   the check folder below DIR (default: the settings' CHECK_INFO\n"
         "                      SUB_ADDRESS, else kv)\n"
         "  --patch-path PATH   the patch folder below DIR (default: the settings' SERVER_INFO\n"
         "                      SUB_ADDRESS, else patch)\n"
         "  --pub FILE          the public keys (release.pub); any of them may have signed.\n"
         "                      With release and refresh: the keys that signed what the\n"
         "                      server holds (default: the public half of --key)\n"
         "  --adopt             sign the archives and files of a server that has no signed\n"
         "                      manifest yet, as they are (once, when it first gets one)\n"
         "  --force-key         sign although the served patcher does not carry the key\n"
         "  --block-threshold BYTES\n"
         "                      with release: changed files of at least BYTES bytes\n"
         "                      (default: 16777216) also get a chunked copy (zchunk) in\n"
         "                      the version's blocks folder when the old tree's file holds\n"
         "                      at least half of them, so that a patcher holding an older\n"
         "                      copy fetches only the chunks it lacks\n"
         "  --no-block-copies   with release: no chunked copies\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and the commit it was built from, and exit\n"
         "\n"
         "*Exit status*\n"
         "  0    done; with verify, the release is sound\n"
         "  1    verify found a fault, named on standard error\n"
         "  64   bad usage\n"
         "  65   refused: the server holds files its key did not sign, the version is not\n"
         "       above the published one, the chain of archives would have a gap, nothing\n"
         "       changed, a patcher lacks the key, an input is malformed, or the source of a\n"
         "       mirror does not verify (nothing is copied then)\n"
         "  66   an input (a tree, the key, a file to publish) is missing or unreadable\n"
         "  73   a file cannot be written, or the key pair exists already\n"
         "  75   another publication or mirror into the same web root is running\n";
}

// Has one call operator per alternative of Command, so the std::visit in main needs each one; a
// new alternative without a matching operator does not compile. Each operator returns an exit code
// for success only, since every refusal leaves as a PublishError.
struct Runner {
  int operator()(const HelpCommand&) const {
    PrintHelp(std::cout);
    return kExitOk;
  }
  int operator()(const VersionCommand&) const {
    std::cout << VersionLine("patcher-publish") << "\n";
    return kExitOk;
  }
  int operator()(const KeygenCommand& command) const {
    // WriteKeyPair throws before anything is printed, so the "wrote" line appears only once both
    // files are written.
    WriteKeyPair(command.folder);
    std::cout << "wrote " << (command.folder / kPrivateKeyName).string() << " and "
              << (command.folder / kPublicKeyName).string() << "\n";
    return kExitOk;
  }
  // Requests are taken by value so that `now`, which ParseCommandLine leaves at 0, can be set to
  // the current time before the request is used.
  int operator()(ReleaseRequest request) const {
    request.now = std::time(nullptr);
    const ReleaseReport report = PublishRelease(request);
    // "file" is singular only for exactly one archived file, and the chunked part appears only
    // when chunkedFiles is not zero, e.g. "..., 12 files, 3 of them also chunked".
    std::cout << "published " << VersionText(request.version) << " (serial " << report.serial
              << "): " << report.archive.string() << ", " << report.archivedFiles
              << (report.archivedFiles == 1 ? " file" : " files")
              << (report.chunkedFiles == 0
                      ? std::string()
                      : ", " + std::to_string(report.chunkedFiles) + " of them also chunked")
              << "\n";
    // Files deleted between the two trees are printed only when there are any, one per line and
    // indented by two spaces, for the operator to put in the deletion list.
    if (!report.deleted.empty()) {
      std::cout << "deleted in " << VersionText(request.version)
                << " (an archive cannot remove them; name them in the deletion list):\n";
      for (const std::string& name : report.deleted) std::cout << "  " << name << "\n";
    }
    return kExitOk;
  }
  int operator()(RefreshRequest request) const {
    request.now = std::time(nullptr);
    // Only the new serial is reported; the refreshed release keeps every entry of the manifest
    // signed before.
    const ReleaseReport report = RefreshRelease(request);
    std::cout << "signed again (serial " << report.serial << ")\n";
    return kExitOk;
  }
  int operator()(MirrorRequest request) const {
    request.now = std::time(nullptr);
    // Mirroring writes its own progress and summary lines to standard output; a refusal arrives as
    // a PublishError, so reaching the return means the copy was committed.
    MirrorRelease(request, std::cout);
    return kExitOk;
  }
  int operator()(VerifyRequest request) const {
    request.now = std::time(nullptr);
    // A failed check comes back as a PublishError carrying kExitVerificationFailed, which main
    // turns into exit status 1; returning normally means every check passed.
    VerifyRelease(request, std::cout);
    return kExitOk;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The patcher's own readers (of a patcher's resources, for its keys) trace as they go; an
  // operator's terminal shows only what the publisher says.
  platform::SetDebugOutputEnabled(false);
  try {
    // argv + 1 to argv + argc leaves out the program's name, as ParseCommandLine expects; with no
    // arguments the vector is empty. The parsed Command is dispatched straight to Runner, and its
    // result becomes the exit status.
    return std::visit(Runner{}, ParseCommandLine({argv + 1, argv + argc}));
  } catch (const PublishError& error) {
    // Standard output is flushed first, so lines already reported come before the error message
    // when both streams go to one terminal or file.
    std::cout.flush();
    std::cerr << "patcher-publish: " << error.what() << "\n";
    // Only a usage error repeats the synopsis, after the message and on standard error.
    if (error.exitCode() == kExitUsage) PrintSynopsis(std::cerr);
    // The error's own code becomes the exit status, e.g. 75 when another publication holds the web
    // root.
    return error.exitCode();
  }
}
