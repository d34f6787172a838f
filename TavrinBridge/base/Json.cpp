#include "base/Json.hpp"

#include "base/Utf8.hpp"

#include <boost/json.hpp>
#include <charconv>
#include <cmath>

namespace daridu {
namespace {

namespace json = boost::json;

// Deep enough for any real message, shallow enough that recursive conversion cannot exhaust the
// stack.
constexpr std::size_t kMaxDepth = 256;

DynamicValue fromJson(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return DynamicValue();
        case json::kind::bool_:
            return DynamicValue(v.get_bool());
        case json::kind::int64:
            return DynamicValue(v.get_int64());
        // Only numbers above the signed range land here.
        case json::kind::uint64:
            return DynamicValue(static_cast<double>(v.get_uint64()));
        case json::kind::double_:
            return DynamicValue(v.get_double());
        case json::kind::string: {
            const auto& s = v.get_string();
            return DynamicValue(std::string(s.data(), s.size()));
        }
        case json::kind::array: {
            const auto& a = v.get_array();
            DynamicArray out;
            out.reserve(a.size());
            for (const auto& e : a) out.push_back(fromJson(e));
            return DynamicValue(std::move(out));
        }
        case json::kind::object: {
            const auto& o = v.get_object();
            DynamicMap out;
            out.reserve(o.size());
            for (const auto& e : o) out.set(std::string(e.key()), fromJson(e.value()));
            return DynamicValue(std::move(out));
        }
    }
    return DynamicValue();
}

void writeString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(s, i);
            if (n == 0) {
                out.append("\xEF\xBF\xBD");
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            continue;
        }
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
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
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
    json::monotonic_resource arena;
    json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::system::error_code ec;
    json::value parsed = json::parse(text, ec, &arena, options);
    if (ec) return std::nullopt;
    return fromJson(parsed);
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
