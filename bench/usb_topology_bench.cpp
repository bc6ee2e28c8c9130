// Time to walk a USB tree in sysfs form: a desktop's two root hubs with a
// few devices and a four-port hub, and a root hub of 255 ports with nothing
// attached (every empty port is looked up in the hub's interface folders).
// The tree is made once in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tg/platform/usb_topology.hpp"

namespace {

namespace fs = std::filesystem;

class Tree {
 public:
  Tree() {
    char folder[] = "/tmp/tg_usb_bench_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    root_ = folder;
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const fs::path& Root() const { return root_; }

  void File(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text << '\n';
  }

  // A hub with its interface folder and one folder per port.
  void Hub(const std::string& name, const std::string& interfaceName, const std::string& portPrefix, int ports) {
    File(name + "/maxchild", std::to_string(ports));
    File(name + "/bDeviceClass", "09");
    for (int p = 1; p <= ports; ++p)
      File(name + "/" + interfaceName + "/" + portPrefix + std::to_string(p) + "/over_current_count", "0");
  }

  void Device(const std::string& name, const std::string& vendor, const std::string& product) {
    File(name + "/idVendor", vendor);
    File(name + "/idProduct", product);
    File(name + "/bDeviceClass", "00");
    File(name + "/product", "Device " + name);
  }

 private:
  fs::path root_;
};

void Walk(benchmark::State& state, const Tree& tree) {
  tg::platform::SysfsUsbTopology source(tree.Root().string());
  for (auto _ : state) benchmark::DoNotOptimize(source.Controllers());
}

void BM_Desktop(benchmark::State& state) {
  Tree tree;
  tree.Hub("usb1", "1-0:1.0", "usb1-port", 12);
  tree.File("usb1/idVendor", "1d6b");
  tree.File("usb1/idProduct", "0002");
  tree.Hub("usb2", "2-0:1.0", "usb2-port", 6);
  tree.File("usb2/idVendor", "1d6b");
  tree.File("usb2/idProduct", "0003");
  tree.Device("1-2", "046d", "c077");
  tree.Device("1-5", "2f9a", "0600");
  tree.Hub("1-3", "1-3:1.0", "1-3-port", 4);
  tree.File("1-3/idVendor", "05e3");
  tree.File("1-3/idProduct", "0608");
  tree.Device("1-3.1", "046d", "c31c");
  tree.Device("1-3.4", "2f9a", "0700");
  Walk(state, tree);
}
BENCHMARK(BM_Desktop);

void BM_WideEmptyHub(benchmark::State& state) {
  Tree tree;
  tree.Hub("usb1", "1-0:1.0", "usb1-port", 255);
  tree.File("usb1/idVendor", "1d6b");
  tree.File("usb1/idProduct", "0002");
  Walk(state, tree);
}
BENCHMARK(BM_WideEmptyHub);

}  // namespace
