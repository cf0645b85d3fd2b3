#pragma once
// Where Tavrel keeps its files: beside the executable (portable mode) or in the profile data
// folder (profile mode). The mode is the presence of the flag file in the base folder. It is
// decided once, when the location is first asked for, and again only on an explicit switch, so
// the files never move to another folder behind the user's back in the middle of a session.

#include <QString>

namespace tavrel {

inline constexpr const char* CONFIG_FILE = "tavrel_config.json";
inline constexpr const char* PROFILE_FLAG_FILE = "use_profile_mode.flag";
inline constexpr const char* PROFILE_FOLDER_NAME = "Tavrel";
inline constexpr const char* AUTO_BACKUP_FOLDER = "auto_backups";
inline constexpr const char* LATEST_BACKUP_FILE = "tavrel_backup_latest.json";

class Storage {
  public:
    // base_dir: the folder of the executable; appdata_dir: the profile data folder.
    // system_install: the executable sits in a system folder (an installed package), where even
    // an administrator's changes must not land.
    Storage(QString base_dir, QString appdata_dir, bool system_install = false);

    // The folders of a normal run: the executable's folder, and "Tavrel" inside APPDATA (on
    // systems without APPDATA: inside $XDG_DATA_HOME, or ~/.local/share when that is unset or
    // relative).
    static Storage from_environment(const QString& executable_dir);

    const QString& base_dir() const { return base_dir_; }
    const QString& appdata_dir() const { return appdata_dir_; }
    QString profile_flag_path() const;

    // The decided mode: true when the flag file existed, or when the base folder could not take
    // a new file (an installed program), so that changes are never silently lost.
    bool using_profile_mode() const;
    bool flag_present() const;
    // Looks at the flag file and the program folder again; run after an explicit switch.
    void decide() const;
    // The program folder can hold user data: not a system folder, and a file can be created in
    // it. Asks the disk every time.
    bool portable_possible() const;

    QString storage_dir() const;
    QString get_config_path() const;
    QString get_auto_backup_dir() const;
    QString get_latest_backup_path() const;

    QString portable_config_path() const;
    QString profile_config_path() const;

    // Creates the profile data folder with its parents; false when that fails.
    bool ensure_appdata_dir() const;

  private:
    QString base_dir_;
    QString appdata_dir_;
    bool system_install_ = false;
    mutable int profile_ = -1;  // -1 until decided
};

// True when a new file can be created (and removed again) in the folder. Permission bits and
// the system's own answer are not trusted: on Windows they ignore the folder's access rules.
bool folder_accepts_files(const QString& dir);

}  // namespace tavrel
