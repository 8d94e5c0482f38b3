// ApplyRemoteSettings on the remote settings document as the patch host serves it (at most the
// fetch's 1 MiB). The document comes over plain HTTP, so a nesting check that some markup can
// fool would let it exhaust the stack in the XML parser. The call runs on a thread whose stack
// is a fraction of a normal one yet ample for the deepest document the check lets through, so
// that fooling the check shows at a size the search reaches.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/connection_state.h"
#include "fuzz_support.h"
#include "launch/remote_settings.h"

namespace {

constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;
// About 200 bytes a nesting level: the deepest document the check passes needs a sixth of it.
constexpr std::size_t kStackBytes = 256 * 1024;

struct Call {
  std::string document;
  ConnectionState connection;
};

void* Apply(void* argument) {
  auto* call = static_cast<Call*>(argument);
  ApplyRemoteSettings(call->document, call->connection);
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxDocumentBytes) return 0;
  Call call;
  call.document.assign(reinterpret_cast<const char*>(data), size);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  fuzzing::Require(pthread_create(&thread, &attributes, Apply, &call) == 0, "a thread starts");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return 0;
}
