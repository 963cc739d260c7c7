#pragma once
// The framework's small flat world with the villagers' package loaded as well.
#include <gtest/gtest.h>

#include <string>

#include "mods/orvik/fixture.hpp"
#include "mods/orvik_folk/orvik_folk.hpp"

namespace orvik_folk::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class FolkTest : public orvik::test::OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(game.packages().load({kPackage})) << "the villagers' package failed to load";
        folk = game.table<OrvikFolk>(kPackage);
        ASSERT_NE(folk, nullptr);
    }

    static std::string entity(const std::string& kind) { return std::string(kPackage) + ":" + kind; }
    static Vec3 ground(double x, double z) { return {x, kGround + 1.5, z}; }

    // A villager of the kind standing at (x, z), its pockets emptied of any starting goods.
    Bot& villager(const std::string& kind, double x = 0, double z = 0) {
        Bot& b = bot(add(entity(kind), ground(x, z)));
        b.inv.clear();
        return b;
    }

    OrvikFolk* folk = nullptr;
};

}  // namespace orvik_folk::test
