#include "model/json_text.h"

#include "model/json_quick.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tavrel {

namespace {

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0. The same table the
// library checks: no overlong forms, no surrogates, nothing above U+10FFFF.
inline std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < len || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return len;
}

// Eight bytes at a time: most of a file is plain ASCII text inside strings.
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

inline std::uint64_t load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// The high bit of every byte that is not plain printable ASCII: at or above 0x80, below 0x20,
// a quotation mark or a backslash. Higher bytes may be marked wrongly after a marked one, but
// the lowest mark is always right, which is all the callers ask (the first byte in memory is
// the lowest on the little-endian machines we build for; elsewhere each byte is checked).
inline std::uint64_t special_bytes8(std::uint64_t w) {
    const auto zero = [](std::uint64_t x) { return (x - ONES) & ~x & HIGHS; };
    return (w & HIGHS) | ((w - ONES * 0x20) & ~w & HIGHS) | zero(w ^ (ONES * '"')) |
           zero(w ^ (ONES * '\\'));
}

// How many bytes at p (at least eight there) are plain printable ASCII, up to eight.
inline std::size_t plain_prefix8(const unsigned char* p) {
    const std::uint64_t special = special_bytes8(load8(p));
    if (special == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(special)) / 8;
    return 0;
}

class QuickReader {
  public:
    // compact: the snippets of a configuration's categories are made compact as they are read
    // (see compact_snippet), so that the objects they were read as never pile up.
    QuickReader(const char* begin, const char* end, bool compact = false)
        : p_(reinterpret_cast<const unsigned char*>(begin)),
          end_(reinterpret_cast<const unsigned char*>(end)),
          compact_(compact) {}

    // Told, between the items of lists, how far the text has been read once another `step`
    // bytes have been.
    void on_progress(std::size_t step, std::function<void(const char* read_up_to)> tell) {
        step_ = step;
        told_at_ = p_;
        tell_ = std::move(tell);
    }

    bool document(Json& out) {
        skip_space();
        if (!value(out, compact_ ? Place::Root : Place::Other))
            return false;
        skip_space();
        return p_ == end_;
    }

  private:
    // Where a value stands in a configuration: the root, its "categories" list, one of those
    // categories, its "snippets" list; anywhere else.
    enum class Place { Other, Root, Categories, Category, Snippets };

    const unsigned char* p_;
    const unsigned char* end_;
    const bool compact_;
    int depth_ = 0;
    // Members of the last object read: records of one kind come in runs, so the next object
    // most likely has as many.
    std::size_t last_members_ = 0;
    std::size_t step_ = 0;
    const unsigned char* told_at_ = nullptr;
    std::function<void(const char*)> tell_;

    void skip_space() {
        // Indentation comes in runs of spaces: eight at a time.
        constexpr std::uint64_t SPACES8 = ONES * ' ';
        while (p_ < end_) {
            if (end_ - p_ >= 8 && load8(p_) == SPACES8) {
                p_ += 8;
                continue;
            }
            if (*p_ != ' ' && *p_ != '\n' && *p_ != '\r' && *p_ != '\t')
                return;
            ++p_;
        }
    }

    // Blanks, the character c, blanks; false where c does not come next.
    bool expect(char c) {
        skip_space();
        if (p_ == end_ || *p_ != static_cast<unsigned char>(c))
            return false;
        ++p_;
        skip_space();
        return true;
    }

    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    bool value(Json& out, Place place = Place::Other) {
        if (p_ == end_)
            return false;
        switch (*p_) {
            case '{':
                return object(out, place);
            case '[':
                return array(out, place);
            case '"': {
                out = Json::value_t::string;
                return string(out.get_ref<std::string&>());
            }
            case 't':
                out = true;
                return literal("true", 4);
            case 'f':
                out = false;
                return literal("false", 5);
            case 'n':
                out = nullptr;
                return literal("null", 4);
            default:
                return number(out);
        }
    }

    bool object(Json& out, Place place) {
        if (++depth_ > MAX_JSON_DEPTH)
            return false;
        ++p_;  // '{'
        out = Json::value_t::object;
        auto& members = out.get_ref<Json::object_t&>();
        skip_space();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            --depth_;
            return true;
        }
        members.reserve(std::min<std::size_t>(last_members_, 64));
        std::string key;
        for (;;) {
            if (p_ == end_ || *p_ != '"')
                return false;
            key.clear();
            if (!string(key) || !expect(':'))
                return false;
            // A repeated key keeps its first place and takes the later value, as in the library.
            Json* slot = nullptr;
            for (auto& m : members)
                if (m.first == key) {
                    slot = &m.second;
                    break;
                }
            if (!slot) {
                members.emplace_back(std::move(key), Json());
                slot = &members.back().second;
                key = std::string();
            }
            Place inner = Place::Other;
            if (place == Place::Root && slot == &members.back().second &&
                members.back().first == "categories")
                inner = Place::Categories;
            else if (place == Place::Category && slot == &members.back().second &&
                     members.back().first == "snippets")
                inner = Place::Snippets;
            if (!value(*slot, inner))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            if (*p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (*p_ != '}')
                return false;
            ++p_;
            --depth_;
            last_members_ = members.size();
            return true;
        }
    }

    bool array(Json& out, Place place) {
        if (++depth_ > MAX_JSON_DEPTH)
            return false;
        ++p_;  // '['
        out = Json::value_t::array;
        auto& items = out.get_ref<Json::array_t&>();
        skip_space();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            --depth_;
            return true;
        }
        const Place inner = place == Place::Categories ? Place::Category : Place::Other;
        for (;;) {
            items.emplace_back();
            if (place == Place::Snippets) {
                // Our own records go straight into their compact form; any other is read as an
                // object first and made compact where it can be.
                if (!compact_record(items.back())) {
                    if (!value(items.back(), inner))
                        return false;
                    items.back() = compact_snippet(std::move(items.back()));
                }
            } else if (!value(items.back(), inner)) {
                return false;
            }
            if (tell_ && static_cast<std::size_t>(p_ - told_at_) >= step_) {
                told_at_ = p_;
                tell_(reinterpret_cast<const char*>(p_));
            }
            skip_space();
            if (p_ == end_)
                return false;
            if (*p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (*p_ != ']')
                return false;
            ++p_;
            --depth_;
            return true;
        }
    }

    // A snippet exactly as this program writes it (the five keys in their order, written
    // plainly, a label that is not empty, no mode or a mode as text), read into its compact
    // form. False, with nothing read, for anything else.
    bool compact_record(Json& out) {
        const unsigned char* const start = p_;
        if (p_ == end_ || *p_ != '{')
            return false;
        ++p_;
        auto key = [this](const char* quoted, std::size_t n) {
            skip_space();
            return literal(quoted, n) && expect(':');
        };
        auto next = [this, &key](const char* quoted, std::size_t n) {
            return expect(',') && key(quoted, n);
        };
        auto text = [this](std::string& into) {
            into.clear();
            return p_ < end_ && *p_ == '"' && string(into);
        };
        auto flag = [this](bool& into) {
            into = p_ < end_ && *p_ == 't';
            return into ? literal("true", 4) : literal("false", 5);
        };
        bool favorite = false, archived = false, has_mode = false;
        const bool plain = key("\"label\"", 7) && text(label_) && !label_.empty() &&
                           next("\"text\"", 6) && text(text_) && next("\"favorite\"", 10) &&
                           flag(favorite) && next("\"action_mode\"", 13) &&
                           (literal("null", 4) || (has_mode = text(mode_))) &&
                           next("\"archived\"", 10) && flag(archived);
        if (plain)
            skip_space();
        constexpr std::size_t MAX_SIZE = 0xFFFFFFFFu;
        if (!plain || p_ == end_ || *p_ != '}' || label_.size() > MAX_SIZE ||
            text_.size() > MAX_SIZE) {
            p_ = start;
            return false;
        }
        ++p_;
        out = make_compact_snippet(label_, text_, favorite, has_mode ? &mode_ : nullptr, archived);
        return true;
    }
    // Reused by compact_record for every record.
    std::string label_, text_, mode_;

    bool hex4(unsigned& cp) {
        if (end_ - p_ < 4)
            return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned c = *p_++;
            cp <<= 4;
            if (c >= '0' && c <= '9')
                cp |= c - '0';
            else if (c >= 'a' && c <= 'f')
                cp |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                cp |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++p_;  // '"'
        for (;;) {
            // Plain bytes are copied in runs.
            const unsigned char* run = p_;
            while (p_ < end_) {
                if (end_ - p_ >= 8) {
                    const std::size_t plain = plain_prefix8(p_);
                    p_ += plain;
                    if (plain == 8)
                        continue;
                }
                const unsigned c = *p_;
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c < 0x80) {
                    ++p_;
                    continue;
                }
                const std::size_t n = utf8_length(p_, end_);
                if (n == 0)
                    return false;
                p_ += n;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
            if (p_ == end_)
                return false;
            const unsigned c = *p_++;
            if (c == '"')
                return true;
            if (c != '\\' || p_ == end_)
                return false;  // a raw control character
            switch (*p_++) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(cp))
                        return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return false;  // a low surrogate alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                            return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

    bool number(Json& out) {
        const unsigned char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_)
            return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && digit(*p_))
                ++p_;
        } else {
            return false;
        }
        const unsigned char* int_end = p_;
        bool fraction = false;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !digit(*p_))
                return false;
            while (p_ < end_ && digit(*p_))
                ++p_;
            fraction = true;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !digit(*p_))
                return false;
            while (p_ < end_ && digit(*p_))
                ++p_;
            fraction = true;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p_);
        if (!fraction) {
            // Integers without a sign are unsigned, with one signed; one that does not fit is
            // left to the library, which reads it as a fraction.
            if (negative) {
                std::int64_t v = 0;
                auto [ptr, ec] = std::from_chars(first, reinterpret_cast<const char*>(int_end), v);
                if (ec != std::errc() || ptr != last)
                    return false;
                out = v;
            } else {
                std::uint64_t v = 0;
                auto [ptr, ec] = std::from_chars(first, reinterpret_cast<const char*>(int_end), v);
                if (ec != std::errc() || ptr != last)
                    return false;
                out = v;
            }
            return true;
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(first, last, d);
        if (ec != std::errc() || ptr != last || !std::isfinite(d))
            return false;
        out = d;
        return true;
    }
};

// ---- writing -------------------------------------------------------------------------------

// Writes straight into the caller's buffer (a std::string, or the QByteArray that goes to
// disk): the buffer is grown in large steps and cut to the written length at the end, so each
// piece costs a copy and a bounds check, nothing more.
template <class Buffer>
class Sink {
  public:
    explicit Sink(Buffer& out)
        : out_(out), used_(static_cast<std::size_t>(out.size())), cap_(used_) {}
    ~Sink() { out_.resize(static_cast<decltype(out_.size())>(used_)); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for n more bytes at the end; what is written there counts after advance(n).
    char* room(std::size_t n) {
        if (cap_ - used_ < n)
            grow(n);
        return data_ + used_;
    }
    void advance(std::size_t n) { used_ += n; }
    void put(const char* s, std::size_t n) {
        std::memcpy(room(n), s, n);
        used_ += n;
    }
    std::size_t mark() const { return used_; }
    void rewind(std::size_t mark) { used_ = mark; }
    // Between two values: where a writer in pieces may hand on what it has.
    void checkpoint() {}

  private:
    void grow(std::size_t n) {
        const std::size_t want = std::max(used_ + n, std::max<std::size_t>(2 * cap_, 64 * 1024));
        out_.resize(static_cast<decltype(out_.size())>(want));
        data_ = out_.data();
        cap_ = want;
    }
    Buffer& out_;
    char* data_ = nullptr;
    std::size_t used_;
    std::size_t cap_;
};

// The buffer of a PieceSink, made before the Sink that writes into it.
struct PieceBuffer {
    std::string text;
};

// A Sink into a buffer of its own, handed on at the first checkpoint after PIECE bytes, so only
// about that much of the text is ever in memory. A string value larger than a piece is held whole
// until it ends: a mark and its rewind never span a handing-on.
class PieceSink : private PieceBuffer, public Sink<std::string> {
  public:
    // Below the Sink's first 64 KiB, so that the buffer rarely grows past the heap's sizes.
    static constexpr std::size_t PIECE = 48 * 1024;
    explicit PieceSink(const JsonPieces& take) : Sink(text), take_(take) {}

    void checkpoint() {
        if (mark() >= PIECE)
            hand_on();
    }
    // Hands on the rest; false when any handing-on was refused.
    bool finish() {
        hand_on();
        return ok_;
    }

  private:
    void hand_on() {
        // After a refusal the text is still made (it stops at no checkpoint), but goes nowhere.
        if (ok_ && mark() > 0)
            ok_ = take_(QByteArrayView(text.data(), static_cast<qsizetype>(mark())));
        rewind(0);
    }
    const JsonPieces& take_;
    bool ok_ = true;
};

template <class Out>
void put(Out& out, std::string_view s) {
    out.put(s.data(), s.size());
}
template <class Out>
void put(Out& out, char c) {
    *out.room(1) = c;
    out.advance(1);
}

template <class Out>
void append_spaces(Out& out, int n) {
    if (n <= 0)
        return;
    std::memset(out.room(static_cast<std::size_t>(n)), ' ', static_cast<std::size_t>(n));
    out.advance(static_cast<std::size_t>(n));
}

// Plain bytes: printable ASCII other than the quotation mark and the backslash.
constexpr bool plain_byte(unsigned c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The library's escaping with ensure_ascii off: the quotation mark, the backslash and the
// control characters, nothing else. False when the text is not valid UTF-8; what was written
// by then must be taken back by the caller.
template <class Out>
bool append_escaped(Out& out, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    put(out, '"');
    const unsigned char* run = p;
    while (p < end) {
        if (end - p >= 8) {
            const std::size_t plain = plain_prefix8(p);
            p += plain;
            if (plain == 8)
                continue;
        }
        const unsigned c = *p;
        if (c >= 0x80) {
            const std::size_t n = utf8_length(p, end);
            if (n == 0)
                return false;
            p += n;
            continue;
        }
        if (plain_byte(c)) {
            ++p;
            continue;
        }
        out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        run = ++p;
        switch (c) {
            case '"':
                put(out, "\\\"");
                break;
            case '\\':
                put(out, "\\\\");
                break;
            case '\b':
                put(out, "\\b");
                break;
            case '\t':
                put(out, "\\t");
                break;
            case '\n':
                put(out, "\\n");
                break;
            case '\f':
                put(out, "\\f");
                break;
            case '\r':
                put(out, "\\r");
                break;
            default: {
                static const char HEX[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
                out.put(esc, 6);
            }
        }
    }
    out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    put(out, '"');
    return true;
}

template <class Out>
void append_string(Out& out, std::string_view s) {
    const std::size_t start = out.mark();
    if (append_escaped(out, s))
        return;
    // Invalid UTF-8: the library's text, with its replacement characters.
    out.rewind(start);
    put(out, Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A compact snippet, written as the object it stands for (see append_value).
template <class Out>
void append_compact_snippet(Out& out, const CompactParts& c, int indent) {
    auto key = [&out, indent](std::string_view name, bool first) {
        out.checkpoint();
        if (!first)
            put(out, ",\n");
        append_spaces(out, indent + 4);
        put(out, name);
    };
    put(out, "{\n");
    key("\"label\": ", true);
    append_string(out, c.label);
    key("\"text\": ", false);
    append_string(out, c.text);
    key("\"favorite\": ", false);
    put(out, c.favorite ? "true" : "false");
    key("\"action_mode\": ", false);
    if (c.has_mode)
        append_string(out, c.mode);
    else
        put(out, "null");
    key("\"archived\": ", false);
    put(out, c.archived ? "true" : "false");
    put(out, '\n');
    append_spaces(out, indent);
    put(out, '}');
}

template <class Out>
void append_value(Out& out, const Json& v, int indent) {
    if (is_compact_snippet(v)) {
        append_compact_snippet(out, compact_parts(v), indent);
        return;
    }
    switch (v.type()) {
        case Json::value_t::null:
            put(out, "null");
            return;
        case Json::value_t::boolean:
            put(out, v.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            char* buf = out.room(24);
            auto [ptr, ec] = v.is_number_unsigned()
                                 ? std::to_chars(buf, buf + 24, v.get<std::uint64_t>())
                                 : std::to_chars(buf, buf + 24, v.get<std::int64_t>());
            out.advance(static_cast<std::size_t>(ptr - buf));
            return;
        }
        case Json::value_t::string:
            append_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::object: {
            const auto& members = v.get_ref<const Json::object_t&>();
            if (members.empty()) {
                put(out, "{}");
                return;
            }
            put(out, "{\n");
            bool first = true;
            for (const auto& [key, member] : members) {
                out.checkpoint();
                if (!first)
                    put(out, ",\n");
                first = false;
                append_spaces(out, indent + 4);
                append_string(out, key);
                put(out, ": ");
                append_value(out, member, indent + 4);
            }
            put(out, '\n');
            append_spaces(out, indent);
            put(out, '}');
            return;
        }
        case Json::value_t::array: {
            const auto& items = v.get_ref<const Json::array_t&>();
            if (items.empty()) {
                put(out, "[]");
                return;
            }
            put(out, "[\n");
            bool first = true;
            for (const Json& item : items) {
                out.checkpoint();
                if (!first)
                    put(out, ",\n");
                first = false;
                append_spaces(out, indent + 4);
                append_value(out, item, indent + 4);
            }
            put(out, '\n');
            append_spaces(out, indent);
            put(out, ']');
            return;
        }
        default: {
            // Fractions (and kinds no file of ours holds): the library's own text, moved in.
            const std::string text = v.dump(4, ' ', false, Json::error_handler_t::replace);
            std::size_t start = 0;
            for (std::size_t nl = text.find('\n'); nl != std::string::npos;
                 nl = text.find('\n', start)) {
                out.put(text.data() + start, nl + 1 - start);
                append_spaces(out, indent);
                start = nl + 1;
            }
            out.put(text.data() + start, text.size() - start);
        }
    }
}

}  // namespace

namespace {

std::optional<Json> parse_quick(std::string_view text, bool compact) {
    Json out;
    QuickReader reader(text.data(), text.data() + text.size(), compact);
    if (!reader.document(out))
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<Json> parse_json_quick(std::string_view text) {
    return parse_quick(text, false);
}

void append_json_pretty(std::string& out, const Json& value, int level) {
    Sink sink(out);
    append_value(sink, value, 4 * level);
}

void append_json_pretty(QByteArray& out, const Json& value, int level) {
    Sink sink(out);
    append_value(sink, value, 4 * level);
}

struct JsonPieceWriter::Impl {
    explicit Impl(JsonPieces take) : take(std::move(take)), sink(this->take) {}
    JsonPieces take;
    PieceSink sink;
};

JsonPieceWriter::JsonPieceWriter(JsonPieces take)
    : impl_(std::make_unique<Impl>(std::move(take))) {}

JsonPieceWriter::~JsonPieceWriter() = default;

void JsonPieceWriter::raw(std::string_view text) {
    impl_->sink.put(text.data(), text.size());
    impl_->sink.checkpoint();
}

void JsonPieceWriter::pretty(const Json& value, int level) {
    append_value(impl_->sink, value, 4 * level);
    impl_->sink.checkpoint();
}

bool JsonPieceWriter::finish() {
    return impl_->sink.finish();
}

namespace {

// Offset of the first byte that is not part of well-formed UTF-8, or -1. Only asked after the
// parser failed, so valid files pay nothing for it.
qsizetype first_invalid_utf8(QByteArrayView text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        } else {
            return i;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return -1;
}

// Where the reader stopped, in words a person reads: the line and column (both counted from
// one, columns in characters) and the text just before, not the parser's own terms.
QString describe_json_mistake(QByteArrayView text, const Json::parse_error& e, const QString& why) {
    const qsizetype at = std::clamp<qsizetype>(static_cast<qsizetype>(e.byte) - 1, 0, text.size());
    const QByteArrayView before = text.first(at);
    const qsizetype line_start = before.lastIndexOf('\n') + 1;
    const QString line_text = QString::fromUtf8(before.sliced(line_start));
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = line_text.size() + 1;
    if (why.contains(QLatin1String("unexpected end of input")) || at >= text.size())
        return QStringLiteral(
                   "the file is not valid JSON: it ends before the text is complete "
                   "(line %1, column %2)")
            .arg(line)
            .arg(column);
    QString near = line_text.trimmed().right(24);
    const qsizetype next = std::min<qsizetype>(text.size() - at, 16);
    near += QString::fromUtf8(text.sliced(at, next)).split(QLatin1Char('\n')).first().left(4);
    return QStringLiteral(
               "the file is not valid JSON: something is wrong at line %1, column %2, "
               "near \u201c%3\u201d")
        .arg(line)
        .arg(column)
        .arg(near.simplified());
}

QString describe_parse_failure(QByteArrayView text, const Json::exception& e) {
    const qsizetype bad = first_invalid_utf8(text);
    if (bad >= 0) {
        const QByteArrayView before = text.first(bad);
        const qsizetype line_start = before.lastIndexOf('\n') + 1;
        return QStringLiteral("the file is not UTF-8 text: invalid byte at line %1, column %2")
            .arg(before.count('\n') + 1)
            .arg(bad - line_start + 1);
    }
    // Drop the library's "[json.exception.parse_error.101] " prefix; the rest reads well.
    QString why = QString::fromUtf8(e.what());
    if (why.startsWith(QLatin1Char('['))) {
        const qsizetype end = why.indexOf(QLatin1String("] "));
        if (end > 0)
            why = why.mid(end + 2);
    }
    if (const auto* pe = dynamic_cast<const Json::parse_error*>(&e))
        return describe_json_mistake(text, *pe, why);
    if (dynamic_cast<const Json::out_of_range*>(&e))  // 1e400 and the like
        return QStringLiteral("the file holds a number too large to read: %1").arg(why);
    return QStringLiteral("the file cannot be read: %1").arg(why);
}

}  // namespace

Result<Json> read_config_text(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);  // tolerate an editor's BOM
    auto fail = [](QString why) { return Result<Json>::failure(std::move(why)); };
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // The library reports what it cannot read by throwing; here that becomes the reason.
    try {
        // Our own files take the quick way (which keeps to the depth limit itself); anything it
        // does not read goes to the library, which also describes what is wrong.
        if (auto quick = parse_quick(text, true))
            return Result<Json>::success(std::move(*quick));
        if (!json_depth_ok(text))
            return fail(QStringLiteral("the file nests deeper than %1 levels").arg(MAX_JSON_DEPTH));
        return Result<Json>::success(Json::parse(bytes.begin(), bytes.end()));
    } catch (const Json::exception& e) {
        return fail(describe_parse_failure(bytes, e));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("there is not enough memory to read the file"));
    }
}

namespace {

// Hands the memory of [begin, end) back to the system, whole pages only; what is read there
// afterwards is zeros. Where that cannot be done, nothing happens.
void give_back(char* begin, const char* end) {
#if defined(__linux__)
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)begin;
    (void)end;
#endif
}

}  // namespace

Result<Json> read_config_text_once(QByteArray&& bytes,
                                   const std::function<Result<QByteArray>()>& again) {
    QByteArray text = std::move(bytes);
    char* const begin = text.data();  // ours alone: read_file made it
    const qsizetype skip = QByteArrayView(text).startsWith("\xEF\xBB\xBF") ? 3 : 0;
    char* released = begin;
    QuickReader reader(begin + skip, begin + text.size(), true);
    reader.on_progress(RELEASE_STEP, [&released](const char* read_up_to) {
        give_back(released, read_up_to);
        released = const_cast<char*>(read_up_to);
    });
    Json out;
    bool quick = false;
    try {
        quick = reader.document(out);
    } catch (const std::bad_alloc&) {
        return Result<Json>::failure(QStringLiteral("there is not enough memory to read the file"));
    }
    if (quick)
        return Result<Json>::success(std::move(out));
    out = Json();
    if (released == begin)
        return read_config_text(text);
    // Part of the text is gone: the library reads it anew.
    text = QByteArray();
    Result<QByteArray> anew = again();
    if (!anew)
        return Result<Json>::failure(std::move(anew.error));
    return read_config_text(anew.value);
}

QByteArray write_config_text(const Json& value) {
    QByteArray out;
    append_json_pretty(out, value);
    return out;
}

bool write_config_text(const std::vector<JsonMember>& members, const JsonPieces& take) {
    JsonPieceWriter writer(take);
    if (members.empty()) {
        writer.raw("{}");
        return writer.finish();
    }
    const char* between = "{\n    ";
    for (const auto& [key, value] : members) {
        writer.raw(between);
        writer.raw(Json(key).dump());
        writer.raw(": ");
        writer.pretty(*value, 1);
        between = ",\n    ";
    }
    writer.raw("\n}");
    return writer.finish();
}

}  // namespace tavrel
