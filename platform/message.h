#pragma once

// Messages: a 32-bit code ("what") and named fields. A field name may hold several values of
// one kind; Find* reads the value at an index (0 by default), Add* appends, Replace* overwrites.

#include <memory>
#include <string>
#include <vector>

#include "platform/support.h"

namespace kw {

// System message codes.
constexpr uint32 B_QUIT_REQUESTED = code("_QRQ");
constexpr uint32 B_READY_TO_RUN = code("_RTR");
constexpr uint32 B_ABOUT_REQUESTED = code("_ABR");
constexpr uint32 B_CANCEL = code("_CNC");
constexpr uint32 B_REFS_RECEIVED = code("_RRC");
constexpr uint32 B_SAVE_REQUESTED = code("_SRQ");
constexpr uint32 B_KEY_DOWN = code("_KYD");
constexpr uint32 B_SIMPLE_DATA = code("DATA");

// The "byte" field of a key-down message for a function key; its "key" field is B_F1_KEY ...
constexpr int8 B_FUNCTION_KEY = 0x10;
constexpr int8 B_ENTER = 0x0a;
constexpr int8 B_ESCAPE = 0x1b;

constexpr int32 B_F1_KEY = 2;
constexpr int32 B_F2_KEY = 3;
constexpr int32 B_F3_KEY = 4;
constexpr int32 B_F4_KEY = 5;
constexpr int32 B_F5_KEY = 6;
constexpr int32 B_F6_KEY = 7;
constexpr int32 B_F7_KEY = 8;
constexpr int32 B_F8_KEY = 9;
constexpr int32 B_F9_KEY = 10;
constexpr int32 B_F10_KEY = 11;
constexpr int32 B_F11_KEY = 12;
constexpr int32 B_F12_KEY = 13;

// Modifier bits of the "modifiers" field and of menu shortcuts.
constexpr uint32 B_SHIFT_KEY = 0x1;
constexpr uint32 B_COMMAND_KEY = 0x2; // Ctrl on this system
constexpr uint32 B_CONTROL_KEY = 0x4;
constexpr uint32 B_OPTION_KEY = 0x8; // Alt

// A reference to a file system entry: here simply its absolute path.
struct entry_ref {
    std::string path;

    entry_ref() = default;
    explicit entry_ref(std::string p) : path(std::move(p)) {}
    bool IsValid() const { return !path.empty(); }
    bool operator==(const entry_ref&) const = default;
};

enum type_code : uint32 {
    B_ANY_TYPE = 0,
    B_STRING_TYPE = code("CSTR"),
    B_INT8_TYPE = code("BYTE"),
    B_INT32_TYPE = code("LONG"),
    B_INT64_TYPE = code("LLNG"),
    B_BOOL_TYPE = code("BOOL"),
    B_FLOAT_TYPE = code("FLOT"),
    B_DOUBLE_TYPE = code("DBLE"),
    B_POINTER_TYPE = code("PNTR"),
    B_REF_TYPE = code("RREF"),
    B_MESSAGE_TYPE = code("MSGG"),
};

class Message {
public:
    explicit Message(uint32 what = 0);
    Message(const Message& other);
    Message& operator=(const Message& other);
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    ~Message();

    uint32 what;

    // Adding values. Adding a name that already holds values of another kind fails with
    // B_BAD_TYPE. A null name or string counts as "".
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const std::string& value);
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddPointer(const char* name, const void* value);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddMessage(const char* name, const Message* message);

    // Finding values: B_OK and the value, or B_NAME_NOT_FOUND / B_BAD_TYPE / B_BAD_INDEX and
    // the output untouched. The const char* of FindString stays valid while the message lives
    // and the field is not changed.
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, std::string* value) const;
    status_t FindString(const char* name, int32 index, std::string* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindPointer(const char* name, void** value) const;
    status_t FindPointer(const char* name, int32 index, void** value) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindMessage(const char* name, Message* message) const;

    // Typed pointer convenience: T* p; msg.FindPointer("_datefield", &p).
    template <typename T> status_t FindPointer(const char* name, T** value) const {
        void* p = nullptr;
        status_t s = FindPointer(name, &p);
        if (s == B_OK) {
            *value = static_cast<T*>(p);
        }
        return s;
    }

    // Values with a fallback, for callers that do not care why a field is missing.
    std::string GetString(const char* name, const char* fallback = "") const;
    int32 GetInt32(const char* name, int32 fallback = 0) const;
    bool GetBool(const char* name, bool fallback = false) const;

    status_t ReplaceString(const char* name, const char* value);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplacePointer(const char* name, const void* value);
    status_t ReplaceRef(const char* name, const entry_ref* ref);

    bool HasString(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;
    // Any field of that name, whatever its kind.
    bool Has(const char* name) const;

    // The kind and number of values of a field; B_NAME_NOT_FOUND when absent.
    status_t GetInfo(const char* name, type_code* type, int32* count) const;
    int32 CountNames() const;
    // Names in the order they were first added.
    std::vector<std::string> Names() const;

    status_t RemoveName(const char* name);
    // Removes every field; the code stays.
    status_t MakeEmpty();
    bool IsEmpty() const;

    // Field-by-field equality (code included); used by tests and print settings.
    bool operator==(const Message& other) const;

private:
    struct Fields;
    std::unique_ptr<Fields> d_;
};

// A key-down message of a function key ("byte" B_FUNCTION_KEY, "key" F1 = 2 ... F12 = 13)
// becomes a message without fields whose code is the key code; true when it was one.
bool turn_function_key_into_command(Message* message);

} // namespace kw
