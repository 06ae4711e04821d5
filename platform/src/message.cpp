/*
 * Implements a message: a `what` code plus named fields, where a field holds one or more values of
 * a single type. The Add, Find, Replace and Has methods are thin wrappers that turn their
 * arguments into one variant alternative and pass it to the templates in `Message::Fields`, which
 * search by name and report failures as status codes. Fields sit in a vector in the order they
 * were first added, and lookups scan it from the front. Copies duplicate that vector, while moves
 * leave the source with a fresh empty one, so `d_` can be dereferenced without a check.
 */
#include "platform/message.h"

#include <algorithm>
#include <variant>

namespace kw {

namespace {

using Value = std::variant<std::string, int8, int32, int64, bool, float, double, const void*,
                           entry_ref, std::shared_ptr<Message>>;

// The case numbers are positions in the `Value` alternative list, so reordering or inserting a
// type there means changing this switch too. For example, an `int32` is the third alternative,
// index 2, and gives `B_INT32_TYPE`.
type_code type_of(const Value& v) {
    switch (v.index()) {
    case 0:
        return B_STRING_TYPE;
    case 1:
        return B_INT8_TYPE;
    case 2:
        return B_INT32_TYPE;
    case 3:
        return B_INT64_TYPE;
    case 4:
        return B_BOOL_TYPE;
    case 5:
        return B_FLOAT_TYPE;
    case 6:
        return B_DOUBLE_TYPE;
    case 7:
        return B_POINTER_TYPE;
    case 8:
        return B_REF_TYPE;
    default:
        return B_MESSAGE_TYPE;
    }
}

struct Field {
    std::string name;
    // Set from the first value added; later adds and replacements must match it, so it describes
    // the whole list.
    type_code type;
    std::vector<Value> values;
};

// Building a `std::string` from a null pointer is undefined, so null becomes the empty name. A
// null name and "" therefore refer to the same field.
std::string key(const char* name) {
    return name != nullptr ? name : "";
}

} // namespace

struct Message::Fields {
    std::vector<Field> fields;

    // The returned pointer aims into the vector, so adding a new field or removing one can
    // invalidate it.
    Field* find(const char* name) {
        const std::string k = key(name);
        auto it =
            std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == k; });
        return it == fields.end() ? nullptr : &*it;
    }
    // Casting const away lets one search serve both overloads; the search changes nothing and the
    // result is handed back as const.
    const Field* find(const char* name) const { return const_cast<Fields*>(this)->find(name); }

    template <typename T> status_t add(const char* name, T value) {
        // Naming the alternative by type avoids the variant's converting constructor, so `T` must
        // be exactly one of the types listed in `Value`.
        Value v(std::in_place_type<T>, std::move(value));
        const type_code t = type_of(v);
        if (Field* f = find(name)) {
            // A name can't mix types: adding a bool to a field that holds `int32` values fails and
            // leaves the field as it was.
            if (f->type != t) {
                return B_BAD_TYPE;
            }
            f->values.push_back(std::move(v));
            return B_OK;
        }
        // A new field gets its first value straight away, which is what lets `replace` count on
        // element 0 being there.
        fields.push_back(Field{key(name), t, {}});
        fields.back().values.push_back(std::move(v));
        return B_OK;
    }

    // Overwrites the first value only and does not create a field. Replacing with 7 in a field
    // holding 5 and 9 leaves 7 and 9.
    template <typename T> status_t replace(const char* name, T value) {
        Value v(std::in_place_type<T>, std::move(value));
        Field* f = find(name);
        if (f == nullptr) {
            return B_NAME_NOT_FOUND;
        }
        if (f->type != type_of(v)) {
            return B_BAD_TYPE;
        }
        f->values.at(0) = std::move(v);
        return B_OK;
    }

    // Checks run in the order name, index, type. Asking for index 2 of a two-value field gives
    // `B_BAD_INDEX` even if the type is wrong as well. On success `out` points at the stored
    // value, not at a copy; on failure it is left alone.
    template <typename T> status_t get(const char* name, int32 index, const T** out) const {
        const Field* f = find(name);
        if (f == nullptr) {
            return B_NAME_NOT_FOUND;
        }
        if (index < 0 || index >= static_cast<int32>(f->values.size())) {
            return B_BAD_INDEX;
        }
        const T* p = std::get_if<T>(&f->values[static_cast<size_t>(index)]);
        if (p == nullptr) {
            return B_BAD_TYPE;
        }
        *out = p;
        return B_OK;
    }

    template <typename T> bool has(const char* name, int32 index) const {
        const T* p = nullptr;
        return get<T>(name, index, &p) == B_OK;
    }
};

Message::Message(uint32 w) : what(w), d_(std::make_unique<Fields>()) {}

// Field values are copied, but a nested message is held by `shared_ptr`, so both copies refer to
// the same nested object. `AddMessage` and `FindMessage` copy on the way in and out, which keeps
// that sharing from showing.
Message::Message(const Message& other)
    : what(other.what), d_(std::make_unique<Fields>(*other.d_)) {}

Message& Message::operator=(const Message& other) {
    if (this != &other) {
        what = other.what;
        // The new fields are complete before the old ones are released. This matters when `other`
        // is nested inside this message, as releasing first would destroy the source.
        d_ = std::make_unique<Fields>(*other.d_);
    }
    return *this;
}

Message::Message(Message&& other) noexcept : what(other.what), d_(std::move(other.d_)) {
    // The other methods dereference `d_` unchecked, so the moved-from message needs an empty set
    // of fields to stay usable.
    other.d_ = std::make_unique<Fields>();
}

Message& Message::operator=(Message&& other) noexcept {
    // Without this test, a self-move would end by replacing the message's own fields with an empty
    // set.
    if (this != &other) {
        what = other.what;
        d_ = std::move(other.d_);
        other.d_ = std::make_unique<Fields>();
    }
    return *this;
}

// Defaulted here because `unique_ptr` needs the complete `Fields` type to delete it.
Message::~Message() = default;

// A null value is stored as an empty string, whereas `AddRef` and `AddMessage` refuse null with
// `B_BAD_VALUE`.
status_t Message::AddString(const char* name, const char* value) {
    return d_->add(name, std::string(value != nullptr ? value : ""));
}
status_t Message::AddString(const char* name, const std::string& value) {
    return d_->add(name, value);
}
status_t Message::AddInt8(const char* name, int8 value) {
    return d_->add(name, value);
}
status_t Message::AddInt32(const char* name, int32 value) {
    return d_->add(name, value);
}
status_t Message::AddInt64(const char* name, int64 value) {
    return d_->add(name, value);
}
status_t Message::AddBool(const char* name, bool value) {
    return d_->add(name, value);
}
status_t Message::AddFloat(const char* name, float value) {
    return d_->add(name, value);
}
status_t Message::AddDouble(const char* name, double value) {
    return d_->add(name, value);
}
// Only the address is stored; the message does not own or copy what it points to.
status_t Message::AddPointer(const char* name, const void* value) {
    return d_->add(name, value);
}
status_t Message::AddRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr) {
        return B_BAD_VALUE;
    }
    return d_->add(name, *ref);
}
status_t Message::AddMessage(const char* name, const Message* message) {
    if (message == nullptr) {
        return B_BAD_VALUE;
    }
    // The copy is made before the field is added, so adding a message to itself stores a snapshot
    // rather than a cycle.
    return d_->add(name, std::shared_ptr<Message>(std::make_shared<Message>(*message)));
}

status_t Message::FindString(const char* name, const char** value) const {
    return FindString(name, 0, value);
}
// The caller receives a pointer into the stored string. It must not be used after the field is
// replaced or removed, or after further values are added to it, which can move the strings. The
// `std::string` overload copies instead.
status_t Message::FindString(const char* name, int32 index, const char** value) const {
    const std::string* p = nullptr;
    status_t s = d_->get(name, index, &p);
    if (s == B_OK && value != nullptr) {
        *value = p->c_str();
    }
    return s;
}
status_t Message::FindString(const char* name, std::string* value) const {
    return FindString(name, 0, value);
}
status_t Message::FindString(const char* name, int32 index, std::string* value) const {
    const std::string* p = nullptr;
    status_t s = d_->get(name, index, &p);
    if (s == B_OK && value != nullptr) {
        *value = *p;
    }
    return s;
}

namespace {
// Passes the status through and writes only on success, so a failed lookup leaves the caller's
// variable unchanged. A null `out` is allowed and turns the call into a check for presence and
// type.
template <typename T> status_t copy_out(status_t s, const T* p, T* out) {
    if (s == B_OK && out != nullptr && p != nullptr) {
        *out = *p;
    }
    return s;
}
} // namespace

status_t Message::FindInt8(const char* name, int8* value) const {
    return FindInt8(name, 0, value);
}
status_t Message::FindInt8(const char* name, int32 index, int8* value) const {
    const int8* p = nullptr;
    const status_t s = d_->get(name, index, &p);
    return copy_out(s, p, value);
}
status_t Message::FindInt32(const char* name, int32* value) const {
    return FindInt32(name, 0, value);
}
status_t Message::FindInt32(const char* name, int32 index, int32* value) const {
    const int32* p = nullptr;
    const status_t s = d_->get(name, index, &p);
    return copy_out(s, p, value);
}
status_t Message::FindInt64(const char* name, int64* value) const {
    const int64* p = nullptr;
    const status_t s = d_->get(name, 0, &p);
    return copy_out(s, p, value);
}
status_t Message::FindBool(const char* name, bool* value) const {
    return FindBool(name, 0, value);
}
status_t Message::FindBool(const char* name, int32 index, bool* value) const {
    const bool* p = nullptr;
    const status_t s = d_->get(name, index, &p);
    return copy_out(s, p, value);
}
status_t Message::FindFloat(const char* name, float* value) const {
    const float* p = nullptr;
    const status_t s = d_->get(name, 0, &p);
    return copy_out(s, p, value);
}
status_t Message::FindDouble(const char* name, double* value) const {
    const double* p = nullptr;
    const status_t s = d_->get(name, 0, &p);
    return copy_out(s, p, value);
}
status_t Message::FindPointer(const char* name, void** value) const {
    return FindPointer(name, 0, value);
}
// Values are stored as `const void*`, so the const is cast away here, which is also why `copy_out`
// doesn't fit. Whether writing through the result is allowed depends on what was added.
status_t Message::FindPointer(const char* name, int32 index, void** value) const {
    const void* const* p = nullptr;
    status_t s = d_->get(name, index, &p);
    if (s == B_OK && value != nullptr) {
        *value = const_cast<void*>(*p);
    }
    return s;
}
status_t Message::FindRef(const char* name, entry_ref* ref) const {
    return FindRef(name, 0, ref);
}
status_t Message::FindRef(const char* name, int32 index, entry_ref* ref) const {
    const entry_ref* p = nullptr;
    const status_t s = d_->get(name, index, &p);
    return copy_out(s, p, ref);
}
status_t Message::FindMessage(const char* name, Message* message) const {
    const std::shared_ptr<Message>* p = nullptr;
    status_t s = d_->get(name, 0, &p);
    // Assigns a copy, so later changes to the caller's message don't reach the stored one.
    if (s == B_OK && message != nullptr) {
        *message = **p;
    }
    return s;
}

std::string Message::GetString(const char* name, const char* fallback) const {
    std::string v;
    if (FindString(name, &v) == B_OK) {
        return v;
    }
    return fallback != nullptr ? fallback : "";
}
int32 Message::GetInt32(const char* name, int32 fallback) const {
    // Starting from the fallback is enough, because a failed find, whether from a missing name or
    // a wrong type, leaves `v` untouched.
    int32 v = fallback;
    FindInt32(name, &v);
    return v;
}
bool Message::GetBool(const char* name, bool fallback) const {
    bool v = fallback;
    FindBool(name, &v);
    return v;
}

status_t Message::ReplaceString(const char* name, const char* value) {
    return d_->replace(name, std::string(value != nullptr ? value : ""));
}
status_t Message::ReplaceInt8(const char* name, int8 value) {
    return d_->replace(name, value);
}
status_t Message::ReplaceInt32(const char* name, int32 value) {
    return d_->replace(name, value);
}
status_t Message::ReplaceBool(const char* name, bool value) {
    return d_->replace(name, value);
}
status_t Message::ReplacePointer(const char* name, const void* value) {
    return d_->replace(name, value);
}
status_t Message::ReplaceRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr) {
        return B_BAD_VALUE;
    }
    return d_->replace(name, *ref);
}

bool Message::HasString(const char* name, int32 index) const {
    return d_->has<std::string>(name, index);
}
bool Message::HasInt8(const char* name, int32 index) const {
    return d_->has<int8>(name, index);
}
bool Message::HasInt32(const char* name, int32 index) const {
    return d_->has<int32>(name, index);
}
bool Message::HasBool(const char* name, int32 index) const {
    return d_->has<bool>(name, index);
}
bool Message::HasPointer(const char* name, int32 index) const {
    return d_->has<const void*>(name, index);
}
bool Message::HasRef(const char* name, int32 index) const {
    return d_->has<entry_ref>(name, index);
}
bool Message::HasMessage(const char* name, int32 index) const {
    return d_->has<std::shared_ptr<Message>>(name, index);
}
// Matches on the name alone, whatever the type, unlike the typed checks above, which also need a
// matching value at the index.
bool Message::Has(const char* name) const {
    return d_->find(name) != nullptr;
}

// Either output pointer may be null when the caller wants just the other; neither is written if
// the name is missing.
status_t Message::GetInfo(const char* name, type_code* type, int32* count) const {
    const Field* f = d_->find(name);
    if (f == nullptr) {
        return B_NAME_NOT_FOUND;
    }
    if (type != nullptr) {
        *type = f->type;
    }
    if (count != nullptr) {
        *count = static_cast<int32>(f->values.size());
    }
    return B_OK;
}

int32 Message::CountNames() const {
    return static_cast<int32>(d_->fields.size());
}

std::vector<std::string> Message::Names() const {
    std::vector<std::string> names;
    for (const Field& f : d_->fields) {
        names.push_back(f.name);
    }
    return names;
}

// Drops the field with all its values and keeps the order of the rest. The search is repeated here
// because `erase` needs an iterator, which `find` does not return.
status_t Message::RemoveName(const char* name) {
    const std::string k = key(name);
    auto it = std::find_if(d_->fields.begin(), d_->fields.end(),
                           [&](const Field& f) { return f.name == k; });
    if (it == d_->fields.end()) {
        return B_NAME_NOT_FOUND;
    }
    d_->fields.erase(it);
    return B_OK;
}

// Clears the fields but leaves `what` as it is.
status_t Message::MakeEmpty() {
    d_->fields.clear();
    return B_OK;
}

bool Message::IsEmpty() const {
    return d_->fields.empty();
}

// Field order is ignored, but the order of values within a field counts. Names are unique within a
// message, so equal field counts plus a match for each name here mean both sides have the same
// names.
bool Message::operator==(const Message& other) const {
    if (what != other.what || d_->fields.size() != other.d_->fields.size()) {
        return false;
    }
    for (const Field& f : d_->fields) {
        const Field* g = other.d_->find(f.name.c_str());
        if (g == nullptr || g->type != f.type || g->values.size() != f.values.size()) {
            return false;
        }
        for (size_t i = 0; i < f.values.size(); ++i) {
            const auto* a = std::get_if<std::shared_ptr<Message>>(&f.values[i]);
            const auto* b = std::get_if<std::shared_ptr<Message>>(&g->values[i]);
            // Nested messages are compared by content, recursively; the variant's own comparison
            // would only compare the shared pointers' addresses. Other types use their plain
            // equality, so a NaN value makes a message unequal even to its own copy.
            if (a != nullptr && b != nullptr) {
                if (!(**a == **b)) {
                    return false;
                }
            } else if (!(f.values[i] == g->values[i])) {
                return false;
            }
        }
    }
    return true;
}

// Rewrites a function-key press in place as a bare command whose code is the key number. With
// `byte` equal to `B_FUNCTION_KEY` and `key` equal to 2, the message ends up with `what` 2 and no
// fields. All checks come before the first change, so a false result means the message is
// untouched.
bool turn_function_key_into_command(Message* message) {
    int8 byte = 0;
    int32 key = 0;
    if (message == nullptr || message->what != B_KEY_DOWN ||
        message->FindInt8("byte", &byte) != B_OK || byte != B_FUNCTION_KEY ||
        message->FindInt32("key", &key) != B_OK) {
        return false;
    }
    // The key number must already be in the local variable, since clearing discards the field it
    // came from.
    message->MakeEmpty();
    message->what = static_cast<uint32>(key);
    return true;
}

} // namespace kw
