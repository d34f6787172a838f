#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/posix/LazyModule.hpp"

namespace daridu {
namespace {

// The path of the library that holds `cos` (the maths library), as a module that exists.
std::string mathsLibrary() {
    Dl_info info{};
    double (*cosine)(double) = &::cos;
    if (::dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || !info.dli_fname) return "";
    return info.dli_fname;
}

TEST(LazyModule, OpensAtTheFirstSymbolAndFindsWhatItExports) {
    const std::string path = mathsLibrary();
    ASSERT_FALSE(path.empty());
    LazyModule module("no-such-name-beside-the-program.so", path);
    auto cosine = module.symbol("cos");
    ASSERT_TRUE(cosine.ok()) << cosine.error().description;
    EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(*cosine)(0.0), 1.0);

    const auto missing = module.symbol("no_such_symbol_here");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().description.find("no_such_symbol_here"), std::string::npos);
}

TEST(LazyModule, AModuleThatIsNowhereIsAnErrorEveryTime) {
    LazyModule module("daridu-missing-module.so", "/nonexistent/daridu-missing-module.so");
    for (int i = 0; i < 2; ++i) {
        const auto symbol = module.symbol("anything");
        ASSERT_FALSE(symbol.ok());
        EXPECT_EQ(symbol.error().description, "Cannot load daridu-missing-module.so: not found");
    }
}

}  // namespace
}  // namespace daridu
