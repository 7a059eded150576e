#include "engine/StorageSpace.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using engine::StorageSpace;

TEST(StorageSpaceTest, ArithmeticAndProbe) {
  EXPECT_TRUE(StorageSpace::Fits(0, 0));
  EXPECT_TRUE(StorageSpace::Fits(100, 100));
  EXPECT_FALSE(StorageSpace::Fits(101, 100));
  EXPECT_EQ(StorageSpace::Megabytes(0), "0");
  EXPECT_EQ(StorageSpace::Megabytes(1), "1");
  EXPECT_EQ(StorageSpace::Megabytes(1024 * 1024), "1");
  EXPECT_EQ(StorageSpace::Megabytes(1024 * 1024 + 1), "2");
  testing_support::TempDir dir;
  // A folder that does not exist yet is measured on its nearest existing parent.
  EXPECT_GT(StorageSpace::Available(dir / "not" / "yet"), 0u);
}
