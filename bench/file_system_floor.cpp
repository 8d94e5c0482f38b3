// The file system's own cost of what unpacking many small files needs at the least: creating
// and writing N files of S bytes in D folders on T threads, then syncing them, with no archive,
// no download and no inflating. The small-files benchmark prints it beside the unpackers' times,
// so that what is left above it is visible.
//
// usage: file-system-floor FOLDER FILES BYTES FOLDERS THREADS   (prints the seconds taken)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: file-system-floor FOLDER FILES BYTES FOLDERS THREADS\n");
    return 64;
  }
  const std::string root = argv[1];
  const int files = std::stoi(argv[2]);
  const std::vector<char> bytes(std::stoul(argv[3]), 'x');
  const int folderCount = std::max(1, std::stoi(argv[4]));
  const int threadCount = std::max(1, std::stoi(argv[5]));

  const auto start = std::chrono::steady_clock::now();
  std::vector<int> folders;
  for (int i = 0; i < folderCount; ++i) {
    const std::string path = root + "/folder" + std::to_string(i);
    ::mkdir(path.c_str(), 0755);
    folders.push_back(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folders.back() < 0) return 1;
  }
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < files; i = next++) {
        const std::string name = "file" + std::to_string(i) + ".dat";
        const int fd = ::openat(folders[static_cast<size_t>(i % folderCount)], name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
          failed = true;
        if (fd >= 0) ::close(fd);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (failed || ::syncfs(folders.front()) != 0) return 1;
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", taken.count());
  return 0;
}
