/*
 * Parses JSON text through the library's SAX interface, building the tree while counting every
 * value, key and container and refusing any container past the depth limit. Each callback of
 * BoundedBuilder either places a value where the parse stands (the root, the end of the open
 * array, or the slot the last key made in the open object) or returns false, which stops the
 * parse, and excess records which limit did it. parseWithin resets the output, runs the parse and
 * returns that excess; the two explicit instantiations serve the extern declarations.
 */
#include "JsonLimits.h"

#include <utility>
#include <vector>

namespace {
// The library's SAX reader with a builder of our own, which counts as it
// builds: the library's own builder has no limits.
template <typename J>
class BoundedBuilder
{
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    BoundedBuilder(J &root, const JsonLimits &limits)
        : m_root(root)
        , m_limits(limits)
    {
    }
    // Stays None unless a callback refused for a limit; then the tree built so far is partial.
    JsonExcess excess = JsonExcess::None;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(number_integer_t v) { return put(v); }
    bool number_unsigned(number_unsigned_t v) { return put(v); }
    bool number_float(number_float_t v, const string_t &) { return put(v); }
    bool string(string_t &v) { return put(std::move(v)); }
    bool binary(binary_t &v) { return put(J::binary(v)); }
    bool start_object(std::size_t) { return open(J::object()); }
    bool key(string_t &k)
    {
        // A key counts toward maxValues as well as its value, so {"a":1} counts three: the object,
        // the key and 1.
        if (!count())
            return false;
        // operator[] inserts the key at once with a null value; m_slot points at it until the next
        // value callback fills it.
        m_slot = &(*m_stack.back())[k];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(J::array()); }
    bool end_array() { return close(); }
    // The exception as the parser made it, so callers see what J::parse throws.
    template <typename Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &e)
    {
        throw e;
    }

private:
    bool count()
    {
        // Pre-increment: with maxValues 3, the fourth item makes m_values 4 and is refused.
        if (++m_values <= m_limits.maxValues)
            return true;
        excess = JsonExcess::TooMany;
        return false;
    }
    template <typename V>
    J *place(V &&value)
    {
        // No open container: this value is the whole document, a top-level scalar or the outermost
        // container.
        if (m_stack.empty()) {
            m_root = J(std::forward<V>(value));
            return &m_root;
        }
        // When the top is not an array it is an object, and key() has already set m_slot.
        J &top = *m_stack.back();
        if (top.is_array()) {
            top.push_back(J(std::forward<V>(value)));
            return &top.back();
        }
        *m_slot = J(std::forward<V>(value));
        return m_slot;
    }
    template <typename V>
    bool put(V &&value)
    {
        if (!count())
            return false;
        place(std::forward<V>(value));
        return true;
    }
    bool open(J &&container)
    {
        // Depth is checked before counting: with maxDepth 64, the 65th nested container is refused
        // while 64 are open, and the refused one is not counted.
        if (int(m_stack.size()) >= m_limits.maxDepth) {
            excess = JsonExcess::TooDeep;
            return false;
        }
        if (!count())
            return false;
        // The pointer pushed is where the container now lives inside its parent, not the temporary
        // moved in.
        m_stack.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        // The parser sends each end only after its start, so the stack holds the container being
        // closed.
        m_stack.pop_back();
        return true;
    }

    J &m_root;
    const JsonLimits &m_limits;
    std::vector<J *> m_stack; // the open containers, outermost first
    J *m_slot = nullptr;      // where the current key's value goes
    int m_values = 0;
};
} // namespace

template <typename J>
JsonExcess parseWithin(std::string_view text, const JsonLimits &limits, J &out)
{
    // Reset first, so a text that stops or throws before its first value leaves a null, not what
    // out held before.
    out = J();
    BoundedBuilder<J> builder(out, limits);
    // The boolean result is not needed: a syntax error throws from parse_error, and a stop for a
    // limit is recorded in excess.
    J::sax_parse(text, &builder);
    return builder.excess;
}

template JsonExcess parseWithin<Json>(std::string_view, const JsonLimits &, Json &);
template JsonExcess parseWithin<nlohmann::json>(std::string_view, const JsonLimits &, nlohmann::json &);
