// The USB tree walk of the diagnostic report over a fake sysfs tree made
// from the input (fake_tree.hpp): root hubs, hub ports, devices and their
// attribute files of any content, links and loops. The walk, the printed
// tree and the scanner search must end with no crash or overrun, the text
// within its bound and every label within its limit.
#include <cstddef>
#include <cstdint>

#include "fake_tree.hpp"
#include "tg/diagnostic/usb_tree.hpp"
#include "tg/usb/usb_identity.hpp"

namespace {

using namespace tg::diagnostic;

void CheckLabels(const UsbTreeNode& node) {
  if (node.label.size() > kUsbLabelLimit) __builtin_trap();
  for (const auto& child : node.children) CheckLabels(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FakeTree tree;
  const fuzz::FakeTree::Input input(tree, data, size);
  tg::platform::SysfsUsbTopology source(tree.Root().string());
  UsbTree walk;
  const UsbTreeNode* root = walk.Build(source);
  if (!root) __builtin_trap();
  CheckLabels(*root);
  UsbTreeText text;
  PrintUsbTree(root, 0, text);
  if (text.text.size() > kUsbTreeTextLimit) __builtin_trap();
  for (int product : {0x0600, 0x0700}) {
    const UsbTreeNode* scanner = FindScannerNode(root, product);
    if (scanner && (!scanner->connection || scanner->connection->vendorId != tg::usb::ScannerVendorId)) {
      __builtin_trap();
    }
  }
  walk.Free();
  return 0;
}
