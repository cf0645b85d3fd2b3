// The ZIP library is needed for full backups only (writing and restoring them). On Linux it is
// not linked but loaded at its first use: with OpenSSL's libcrypto and libbz2 behind it, it would
// otherwise cost every start 1.5 MiB of memory and the time to map and relocate three libraries.
// The functions below stand in for the library's own (same names and types, from its header) and
// hand each call on. Where the library cannot be loaded, the calls that begin an archive fail
// with its own error code and the error texts say why, so callers report it as any other
// failure of the library.

#include <dlfcn.h>
#include <zip.h>

#include <cstring>
#include <string>

namespace {

struct Library {
    void* handle = nullptr;
    std::string failure;  // why it could not be loaded
};

// Every function stood in for below: a library that lacks one is not used at all.
constexpr const char* FUNCTIONS[] = {"zip_close",
                                     "zip_discard",
                                     "zip_error_fini",
                                     "zip_error_init",
                                     "zip_error_init_with_code",
                                     "zip_error_strerror",
                                     "zip_fclose",
                                     "zip_file_add",
                                     "zip_file_set_dostime",
                                     "zip_file_strerror",
                                     "zip_fopen_index",
                                     "zip_fread",
                                     "zip_get_name",
                                     "zip_get_num_entries",
                                     "zip_open",
                                     "zip_open_from_source",
                                     "zip_set_file_compression",
                                     "zip_source_buffer",
                                     "zip_source_buffer_create",
                                     "zip_source_close",
                                     "zip_source_error",
                                     "zip_source_free",
                                     "zip_source_keep",
                                     "zip_source_open",
                                     "zip_source_read",
                                     "zip_source_stat",
                                     "zip_stat_index",
                                     "zip_stat_init",
                                     "zip_strerror"};

const Library& library() {
    static const Library lib = [] {
        Library l;
        const std::string name = TAVREL_ZIP_LIBRARY;
        l.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* why = dlerror();
            l.failure = "the ZIP library (" + name +
                        ") could not be loaded: " + (why ? why : "unknown reason");
            return l;
        }
        for (const char* fn : FUNCTIONS) {
            if (!dlsym(l.handle, fn)) {
                l.failure = "the ZIP library (" + name + ") lacks " + fn;
                dlclose(l.handle);
                l.handle = nullptr;
                break;
            }
        }
        return l;
    }();
    return lib;
}

// The library's own function of that name; null when the library is missing.
template <class F>
F resolve(const char* name) {
    const Library& lib = library();
    return lib.handle ? reinterpret_cast<F>(dlsym(lib.handle, name)) : nullptr;
}

const char* failure_text() {
    return library().failure.c_str();
}

void set_failed(zip_error_t* error) {
    if (error) {
        std::memset(error, 0, sizeof *error);
        error->zip_err = ZIP_ER_INTERNAL;
    }
}

}  // namespace

// Each stand-in looks its function up once. Calls that take an archive, a file or a source can
// only follow a successful start, so the library, whole, is there for them.
#define TAVREL_ZIP_FN(name) static const auto real = resolve<decltype(&::name)>(#name)

extern "C" {

void zip_error_init(zip_error_t* error) {
    TAVREL_ZIP_FN(zip_error_init);
    if (!real)
        return set_failed(error);
    real(error);
}

void zip_error_init_with_code(zip_error_t* error, int code) {
    TAVREL_ZIP_FN(zip_error_init_with_code);
    if (!real)
        return set_failed(error);
    real(error, code);
}

void zip_error_fini(zip_error_t* error) {
    TAVREL_ZIP_FN(zip_error_fini);
    if (real)
        real(error);
}

const char* zip_error_strerror(zip_error_t* error) {
    TAVREL_ZIP_FN(zip_error_strerror);
    return real ? real(error) : failure_text();
}

const char* zip_strerror(zip_t* archive) {
    TAVREL_ZIP_FN(zip_strerror);
    return real ? real(archive) : failure_text();
}

const char* zip_file_strerror(zip_file_t* file) {
    TAVREL_ZIP_FN(zip_file_strerror);
    return real ? real(file) : failure_text();
}

zip_t* zip_open(const char* path, int flags, int* errorp) {
    TAVREL_ZIP_FN(zip_open);
    if (!real) {
        if (errorp)
            *errorp = ZIP_ER_INTERNAL;
        return nullptr;
    }
    return real(path, flags, errorp);
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
    TAVREL_ZIP_FN(zip_open_from_source);
    if (!real) {
        set_failed(error);
        return nullptr;
    }
    return real(source, flags, error);
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep,
                                       zip_error_t* error) {
    TAVREL_ZIP_FN(zip_source_buffer_create);
    if (!real) {
        set_failed(error);
        return nullptr;
    }
    return real(data, len, freep, error);
}

void zip_source_free(zip_source_t* source) {
    TAVREL_ZIP_FN(zip_source_free);
    if (real)
        real(source);
}

void zip_stat_init(zip_stat_t* st) {
    TAVREL_ZIP_FN(zip_stat_init);
    if (!real) {
        std::memset(st, 0, sizeof *st);
        return;
    }
    real(st);
}

int zip_close(zip_t* archive) {
    TAVREL_ZIP_FN(zip_close);
    return real(archive);
}

void zip_discard(zip_t* archive) {
    TAVREL_ZIP_FN(zip_discard);
    real(archive);
}

int zip_fclose(zip_file_t* file) {
    TAVREL_ZIP_FN(zip_fclose);
    return real(file);
}

zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source,
                         zip_flags_t flags) {
    TAVREL_ZIP_FN(zip_file_add);
    return real(archive, name, source, flags);
}

int zip_file_set_dostime(zip_t* archive, zip_uint64_t index, zip_uint16_t time, zip_uint16_t date,
                         zip_flags_t flags) {
    TAVREL_ZIP_FN(zip_file_set_dostime);
    return real(archive, index, time, date, flags);
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    TAVREL_ZIP_FN(zip_fopen_index);
    return real(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buf, zip_uint64_t n) {
    TAVREL_ZIP_FN(zip_fread);
    return real(file, buf, n);
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    TAVREL_ZIP_FN(zip_get_name);
    return real(archive, index, flags);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
    TAVREL_ZIP_FN(zip_get_num_entries);
    return real(archive, flags);
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method,
                             zip_uint32_t level) {
    TAVREL_ZIP_FN(zip_set_file_compression);
    return real(archive, index, method, level);
}

zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t len, int freep) {
    TAVREL_ZIP_FN(zip_source_buffer);
    return real(archive, data, len, freep);
}

int zip_source_close(zip_source_t* source) {
    TAVREL_ZIP_FN(zip_source_close);
    return real(source);
}

zip_error_t* zip_source_error(zip_source_t* source) {
    TAVREL_ZIP_FN(zip_source_error);
    return real(source);
}

void zip_source_keep(zip_source_t* source) {
    TAVREL_ZIP_FN(zip_source_keep);
    real(source);
}

int zip_source_open(zip_source_t* source) {
    TAVREL_ZIP_FN(zip_source_open);
    return real(source);
}

zip_int64_t zip_source_read(zip_source_t* source, void* buf, zip_uint64_t n) {
    TAVREL_ZIP_FN(zip_source_read);
    return real(source, buf, n);
}

int zip_source_stat(zip_source_t* source, zip_stat_t* st) {
    TAVREL_ZIP_FN(zip_source_stat);
    return real(source, st);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st) {
    TAVREL_ZIP_FN(zip_stat_index);
    return real(archive, index, flags, st);
}

}  // extern "C"
