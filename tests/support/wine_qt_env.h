// Included first into every test program run under Wine (see tests/CMakeLists.txt).
//
// Wine hands the Unix environment to a Windows program, except the variables whose names
// start with QT_ (so that a Qt program of the host does not steer a Windows one). The tests'
// QT_QPA_PLATFORM and QT_SCALE_FACTOR would be lost; wine_run.sh passes each of them as
// TAVREL_WINE_ENV_<name>, and this puts them back under their own names before main runs.
#pragma once
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrel_wine {

struct QtEnvironmentBack {
    QtEnvironmentBack() {
        static const std::string prefix = "TAVREL_WINE_ENV_";
        std::vector<std::pair<std::string, std::string>> found;
        for (char** e = _environ; e && *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (entry.rfind(prefix, 0) == 0 && eq != std::string::npos && eq > prefix.size())
                found.emplace_back(entry.substr(prefix.size(), eq - prefix.size()),
                                   entry.substr(eq + 1));
        }
        for (const auto& [name, value] : found)
            _putenv_s(name.c_str(), value.c_str());
    }
};

inline const QtEnvironmentBack qt_environment_back{};

}  // namespace tavrel_wine
