// Runs one write operation of the program as if the disk were full: under a file size limit,
// with the signal that the limit raises ignored, so every write past it fails as on a full disk.
//   full_disk_writer <operation> <root folder> <limit in bytes>
// Prints "ok" or "failed: <reason>" per attempt; the operation "save_twice" makes a second save
// with the limit lifted and prints its outcome and any conflict copy.

#include <sys/resource.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "exchange/backup_files.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "full_disk_state.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/storage.h"
#include "model/storage_switch.h"

using namespace tavrel;
using namespace tavrel::robust;

namespace {

void report(const IoResult& r) {
    if (r)
        std::puts("ok");
    else
        std::printf("failed: %s\n", qPrintable(r.error));
    std::fflush(stdout);
}

bool set_limit(rlim_t bytes) {
    rlimit lim{};
    if (getrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    lim.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

bool lift_limit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    lim.rlim_cur = lim.rlim_max;
    return setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: full_disk_writer <operation> <root folder> <limit>\n");
        return 2;
    }
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const Storage storage(root + QStringLiteral("/app"), root + QStringLiteral("/profile"));
    const AppState next = full_disk_state(1);
    const QDateTime later = FULL_DISK_T0.addSecs(60);

    // What the program knows of its file after loading it, read before the disk is "full".
    AppState loaded;
    FileFingerprint seen;
    load_config_file(storage.get_config_path(), loaded, &seen);

    std::signal(SIGXFSZ, SIG_IGN);
    if (!set_limit(static_cast<rlim_t>(std::atoll(argv[3])))) {
        std::perror("setrlimit");
        return 2;
    }

    if (op == "save" || op == "save_twice") {
        report(save_config_file(storage, next, 0, later, &seen));
        if (op == "save_twice") {
            if (!lift_limit())
                return 2;
            QString conflict;
            report(save_config_file(storage, next, 0, later.addSecs(1), &seen, &conflict));
            std::printf("conflict: %s\n", qPrintable(conflict));
        }
    } else if (op == "auto_backup") {
        auto_backup_config(storage, later);
        std::puts("done");
    } else if (op == "export_category") {
        report(write_category_file(export_target(root), next.data[0]));
    } else if (op == "export_snippet") {
        report(write_snippet_file(export_target(root), next.data[0]["snippets"].back()));
    } else if (op == "export_bundle") {
        report(write_bundle_file(export_target(root), next.data, next.button_size));
    } else if (op == "manual_backup") {
        report(write_manual_backup(storage, export_target(root)));
    } else if (op == "full_backup") {
        report(write_full_backup(storage, full_backup_target(root), file_stamp(later), later));
    } else if (op == "restore") {
        report(restore_config_copy(storage, restore_source(root)));
    } else if (op == "restore_full") {
        report(restore_full_backup_files(storage, full_backup_source(root)));
    } else if (op == "before_restore") {
        report(keep_config_before_restore(storage, later));
    } else if (op == "keep_unreadable") {
        const QString kept = preserve_unreadable_config(storage.get_config_path(), later).value;
        report(kept.isEmpty() ? IoResult::failure(QStringLiteral("not kept"))
                              : IoResult::success());
    } else if (op == "switch_to_profile") {
        report(switch_storage_mode(storage));
    } else {
        std::fprintf(stderr, "unknown operation\n");
        return 2;
    }
    return 0;
}
