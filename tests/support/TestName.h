#pragma once
// A parameterised test's name from its case's words: each character that is no letter or digit
// becomes '_', as the test framework's names allow.

#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

inline std::string TestName(std::string_view what) {
    std::string name;
    for (const char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace testing_support
