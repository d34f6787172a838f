#include "base/Json.hpp"

#include "base/Utf8.hpp"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace daridu {
namespace {

namespace json = boost::json;

// Deep enough for any real message, shallow enough that the recursive encoder and destructors
// cannot exhaust the stack.
constexpr std::size_t kMaxDepth = 256;

using boost::system::error_code;

// The parser's events, each doing nothing; the two passes below take up the ones they need.
struct Events {
    // No limits of the parser's own: the size of the text bounds them.
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return true; }
    bool on_object_end(std::size_t, error_code&) { return true; }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t, error_code&) { return true; }
    bool on_key_part(json::string_view, std::size_t, error_code&) { return true; }
    bool on_key(json::string_view, std::size_t, error_code&) { return true; }
    bool on_string_part(json::string_view, std::size_t, error_code&) { return true; }
    bool on_string(json::string_view, std::size_t, error_code&) { return true; }
    bool on_number_part(json::string_view, error_code&) { return true; }
    bool on_int64(std::int64_t, json::string_view, error_code&) { return true; }
    bool on_uint64(std::uint64_t, json::string_view, error_code&) { return true; }
    bool on_double(double, json::string_view, error_code&) { return true; }
    bool on_bool(bool, error_code&) { return true; }
    bool on_null(error_code&) { return true; }
    // Comments are not JSON; the parser refuses them before they get here.
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }
};

// The first pass: checks the text and counts the members or items of every object and array, in
// the order they open, so that the second pass allocates each one once at its size (moving a
// million members through a growing vector costs more than reading the text twice).
class Sizes : public Events {
  public:
    bool on_object_begin(error_code&) { return open(); }
    bool on_object_end(std::size_t count, error_code&) { return close(count); }
    bool on_array_begin(error_code&) { return open(); }
    bool on_array_end(std::size_t count, error_code&) { return close(count); }

    std::vector<std::size_t> take() { return std::move(sizes_); }

  private:
    bool open() {
        pending_.push_back(sizes_.size());
        sizes_.push_back(0);
        return true;
    }
    bool close(std::size_t count) {
        sizes_[pending_.back()] = count;
        pending_.pop_back();
        return true;
    }

    std::vector<std::size_t> sizes_;
    std::vector<std::size_t> pending_;
};

// The second pass builds the DynamicValue, without an intermediate tree. An object's members are
// gathered in order and made into a map once the object ends, which takes linear time also when
// keys repeat (the first place and the last value count).
class Builder : public Events {
  public:
    explicit Builder(std::vector<std::size_t> sizes) : sizes_(std::move(sizes)) {}

    bool on_object_begin(error_code&) {
        open_.push_back(Open{true, {}, {}, {}});
        open_.back().members.reserve(nextSize());
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        DynamicMap map(std::move(open_.back().members));
        open_.pop_back();
        return add(DynamicValue(std::move(map)));
    }
    bool on_array_begin(error_code&) {
        open_.push_back(Open{false, {}, {}, {}});
        open_.back().items.reserve(nextSize());
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        DynamicArray items = std::move(open_.back().items);
        open_.pop_back();
        return add(DynamicValue(std::move(items)));
    }
    bool on_key_part(json::string_view part, std::size_t, error_code&) {
        open_.back().key.append(part.data(), part.size());
        return true;
    }
    bool on_key(json::string_view part, std::size_t, error_code&) {
        open_.back().key.append(part.data(), part.size());
        return true;
    }
    bool on_string_part(json::string_view part, std::size_t, error_code&) {
        text_.append(part.data(), part.size());
        return true;
    }
    bool on_string(json::string_view part, std::size_t, error_code&) {
        text_.append(part.data(), part.size());
        DynamicValue value(std::move(text_));
        text_.clear();
        return add(std::move(value));
    }
    bool on_int64(std::int64_t i, json::string_view, error_code&) { return add(DynamicValue(i)); }
    // Only numbers above the signed range land here.
    bool on_uint64(std::uint64_t u, json::string_view, error_code&) {
        return add(DynamicValue(static_cast<double>(u)));
    }
    bool on_double(double d, json::string_view, error_code&) { return add(DynamicValue(d)); }
    bool on_bool(bool b, error_code&) { return add(DynamicValue(b)); }
    bool on_null(error_code&) { return add(DynamicValue()); }

    DynamicValue take() { return std::move(done_); }

  private:
    // An array or object still open; an object's members with the key of the next one.
    struct Open {
        bool object;
        DynamicArray items;
        std::vector<DynamicEntry> members;
        std::string key;
    };

    std::size_t nextSize() { return next_ < sizes_.size() ? sizes_[next_++] : 0; }

    bool add(DynamicValue value) {
        if (open_.empty()) {
            done_ = std::move(value);
            return true;
        }
        Open& into = open_.back();
        if (into.object) {
            into.members.push_back(DynamicEntry{std::move(into.key), std::move(value)});
            into.key.clear();
        } else {
            into.items.push_back(std::move(value));
        }
        return true;
    }

    std::vector<std::size_t> sizes_;
    std::size_t next_ = 0;
    std::vector<Open> open_;
    std::string text_;
    DynamicValue done_;
};

// Runs one whole text through a parser; false when it is not exactly one JSON value.
template <class Handler>
bool parseWith(json::basic_parser<Handler>& parser, std::string_view text) {
    error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    return !ec && used == text.size();
}

// Where the run of bytes that go out unchanged, starting at `i`, ends: printable ASCII other than
// the quote and the backslash, and whole valid UTF-8 sequences. Eight ASCII bytes are checked at
// once; a text without escapes (Base64, most lines of a file) is one run, copied in one piece.
std::size_t plainRunEnd(std::string_view s, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    // Some byte of x is zero; exact for "some", as each byte's borrow only reaches higher ones.
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    const char* data = s.data();
    const std::size_t size = s.size();
    while (i < size) {
        while (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            // A byte below 0x20, a quote, a backslash, or a byte of a multi-byte sequence.
            const std::uint64_t special = ((w - kOnes * 0x20) & ~w & kHigh) |
                                          hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\')) |
                                          (w & kHigh);
            if (special) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(s, i);
            if (n == 0) break;
            i += n;
        } else if (c < 0x20 || c == '"' || c == '\\') {
            break;
        } else {
            ++i;
        }
    }
    return std::min(i, size);
}

void writeString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t runEnd = plainRunEnd(s, i);
        out.append(s.data() + i, runEnd - i);
        i = runEnd;
        if (i >= s.size()) break;
        // The byte ending the run needs an escape, or starts no valid sequence.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                if (c < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    out.append(escape, sizeof escape);
                } else {
                    out.append("\xEF\xBF\xBD");  // U+FFFD for a byte that starts no sequence
                }
        }
        ++i;
    }
    out.push_back('"');
}

class Writer {
  public:
    explicit Writer(int indent) : indent_(indent) {}

    bool write(const DynamicValue& v, int depth) {
        return std::visit([&](const auto& x) { return put(x, depth); }, v.storage());
    }
    bool write(const DynamicMap& m, int depth) { return put(m, depth); }
    std::string take() { return std::move(out_); }

  private:
    bool put(std::monostate, int) { return out_.append("null"), true; }
    bool put(bool b, int) { return out_.append(b ? "true" : "false"), true; }
    bool put(std::int64_t i, int) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, r.ptr);
        return true;
    }
    bool put(double d, int) {
        if (!std::isfinite(d)) return false;
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, r.ptr);
        return true;
    }
    bool put(const std::string& s, int) {
        writeString(out_, s);
        return true;
    }
    bool put(const DynamicArray& a, int depth) {
        out_.push_back('[');
        bool first = true;
        for (const auto& e : a) {
            if (!first) out_.push_back(',');
            first = false;
            newline(depth + 1);
            if (!write(e, depth + 1)) return false;
        }
        if (!a.empty()) newline(depth);
        out_.push_back(']');
        return true;
    }
    bool put(const DynamicMap& m, int depth) {
        out_.push_back('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) out_.push_back(',');
            first = false;
            newline(depth + 1);
            writeString(out_, k);
            out_.append(indent_ > 0 ? ": " : ":");
            if (!write(v, depth + 1)) return false;
        }
        if (!m.empty()) newline(depth);
        out_.push_back('}');
        return true;
    }
    void newline(int depth) {
        if (indent_ <= 0) return;
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(depth * indent_), ' ');
    }

    int indent_;
    std::string out_;
};

template <class Value>
std::optional<std::string> encode(const Value& value, int indent) {
    Writer w(indent);
    if (!w.write(value, 0)) return std::nullopt;
    return w.take();
}

}  // namespace

std::optional<DynamicValue> parseJson(std::string_view text) {
    json::parse_options options;
    options.max_depth = kMaxDepth;
    json::basic_parser<Sizes> sizes(options);
    if (!parseWith(sizes, text)) return std::nullopt;
    json::basic_parser<Builder> builder(options, sizes.handler().take());
    if (!parseWith(builder, text)) return std::nullopt;
    return builder.handler().take();
}

std::optional<std::string> encodeJson(const DynamicValue& value) {
    return encode(value, 0);
}

std::optional<std::string> encodeJson(const DynamicMap& object) {
    return encode(object, 0);
}

std::optional<std::string> encodeJsonPretty(const DynamicValue& value) {
    return encode(value, 2);
}

}  // namespace daridu
