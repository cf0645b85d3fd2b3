#include "model/storage_switch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrel {

namespace {

IoResult copy_if_present(const QString& src, const QString& dst) {
    if (!QFileInfo::exists(src))
        return IoResult::success();
    return copy_file_atomic(src, dst);
}

}  // namespace

IoResult switch_storage_mode(const Storage& storage) {
    // Paths are fixed before anything changes: the mode is the flag file itself.
    const bool to_portable = storage.using_profile_mode();
    const QString current = storage.get_config_path();
    const QString portable = storage.portable_config_path();
    const QString profile = storage.profile_config_path();
    const QString flag = storage.profile_flag_path();

    if (to_portable) {
        // Without a writable program folder the mode stays profile; asked first, so that a
        // refused switch leaves nothing behind in the program folder.
        if (!storage.portable_possible())
            return IoResult::failure(
                QStringLiteral("the program folder %1 cannot hold user data (it is not "
                               "writable or is a system folder), so portable mode is not available")
                    .arg(QDir::toNativeSeparators(storage.base_dir())));
        if (QFileInfo::exists(flag) || QFileInfo(flag).isSymLink()) {
            QFile f(flag);
            if (!f.remove())
                return IoResult::failure(
                    QStringLiteral("cannot delete %1: %2").arg(flag, f.errorString()));
        }
        // From here on the switch has happened, whatever the copy does.
        storage.decide();
        return copy_if_present(profile, portable);
    }

    if (IoResult r = write_file_atomic(flag, QByteArrayLiteral("profile")); !r)
        return r;
    storage.decide();
    if (!QFileInfo::exists(current))
        return IoResult::success();
    if (!make_private_path(storage.appdata_dir()))
        return IoResult::failure(QStringLiteral("cannot create the folder %1")
                                     .arg(QDir::toNativeSeparators(storage.appdata_dir())));
    return copy_file_atomic(current, profile);
}

}  // namespace tavrel
