#include <gtest/gtest.h>

#include "engine/nuvrel.h"
#include "song/module.h"

TEST(Engine, Builds) {
  auto* e = nuvrel::TNuvrel::Create(44100, 4096, 2, true, 0, 16, 0);
  ASSERT_NE(e, nullptr);
  delete e;
}
