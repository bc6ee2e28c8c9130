// The legacy driver's listing of kernel-driver interfaces served as a socket
// folder, over a folder tree made from the input (fake_tree.hpp): class
// folders, interface folders, PIPE00 / PIPE01 / CTL as listening sockets,
// plain files, folders, links and names of any length. Enumeration, the
// table rows and opening each row and each port code must end with a status,
// no crash, no more rows than the table holds and every row's path
// terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fake_tree.hpp"
#include "link/link.hpp"
#include "link/socket_registry.hpp"
#include "tg/platform/clock.hpp"

namespace {

using namespace tg::legacy;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FakeTree tree;
  const fuzz::FakeTree::Input input(tree, data, size);
  tg::platform::FakeClock clock;
  SocketFolderRegistry registry(tree.Root().string());
  LinkEnvironment environment;
  environment.clock = &clock;
  environment.registry = &registry;
  Link link(environment);

  int count = 0, changed = 0;
  if (link.Enumerate(&count, &changed) != 0) return 0;
  if (count < 0 || count > kLinkRows) __builtin_trap();
  for (int slot = 0; slot < count; ++slot) {
    const LinkEntry& e = link.Entry(slot);
    if (std::memchr(e.path, 0, sizeof e.path) == nullptr) __builtin_trap();
    int order = 0, variant = 0, family = 0;
    if (link.OpenEntry(slot, 100, &order, &variant, &family) == 0) link.Close(uint16_t(slot), kDriverListSlot);
  }
  for (uint16_t port : {0, 101, 105, 110, 200, 300, 400, 500}) {
    if (link.Open(port, 0, 100) == 0) link.Close(port, 0);
  }
  return 0;
}
