#include "tg/enrollment/image_store.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tg::enrollment {
namespace {

TEST(ImageStore, StartsEmpty) {
  AfisImageStore store;
  int state = -1, quality = -1, nfiq = -1;
  ASSERT_EQ(store.StoreInfoPlain(3, &state, &quality, &nfiq), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(nfiq, 0);
}

}  // namespace
}  // namespace tg::enrollment
