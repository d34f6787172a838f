#include "atspi/AtspiFixture.hpp"
#include "base/Json.hpp"
#include <iostream>
namespace daridu::test {
TEST_F(AtspiFixture, Dump) {
    DARIDU_REQUIRE_ATSPI();
    auto b = bridge();
    std::cout << encodeJson(b.readUI(ActionParams{{"app", "AxControls"}})).value_or("?") << "\n";
    std::cout << encodeJson(b.listWindows(ActionParams{})).value_or("?") << "\n";
    std::cout << encodeJson(b.readUI(ActionParams{{"app", "AxBig"}, {"depth", 10}})).value_or("?").substr(0, 600) << "\n";
}
}
