#include <gtest/gtest.h>

#include "platform/posix/LazyModule.hpp"

namespace daridu {
namespace {

// The module folder beside the test program holds the agent's modules (the build puts them
// there for every program of the build tree).
TEST(LazyModule, OpensAtTheFirstSymbolAndFindsWhatItExports) {
    LazyModule module("daridu-tls.so");
    auto entry = module.symbol("daridu_tls_module");
    ASSERT_TRUE(entry.ok()) << entry.error().description;
    EXPECT_NE(*entry, nullptr);

    const auto missing = module.symbol("no_such_symbol_here");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().description.find("no_such_symbol_here"), std::string::npos);
}

TEST(LazyModule, AModuleThatIsNowhereIsAnErrorEveryTime) {
    LazyModule module("daridu-missing-module.so");
    for (int i = 0; i < 2; ++i) {
        const auto symbol = module.symbol("anything");
        ASSERT_FALSE(symbol.ok());
        EXPECT_TRUE(
            symbol.error().description.starts_with("Cannot load daridu-missing-module.so: "))
            << symbol.error().description;
    }
}

}  // namespace
}  // namespace daridu
