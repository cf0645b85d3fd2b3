// Saves state after state through the program's save path until it is killed.
//   crash_saver <storage folder> <first index>

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "crash_state.h"
#include "model/storage.h"

int main(int argc, char** argv) {
    using namespace tavrel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_saver <storage folder> <first index>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const Storage storage(dir, dir + QStringLiteral("/profile"));
    long long index = std::atoll(argv[2]);
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (;; ++index) {
        const AppState state = robust::state_at(index);
        IoResult r =
            save_config_file(storage, state, state.selected_tab_index, robust::time_at(index));
        if (!r) {
            std::fprintf(stderr, "save %lld failed: %s\n", index, qPrintable(r.error));
            return 1;
        }
    }
}
