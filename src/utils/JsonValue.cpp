/*
 * Implements the JSON value tree: access checked by kind, editing, deep copying and freeing. The
 * base class answers an accessor with an error, and arrays, objects and scalars override the ones
 * that fit their kind; the typed accessors narrow a found value through Expect. Edits mostly go
 * through the container's Put, which takes ownership of the new value and frees the old one, while
 * values passed in by callers are cloned first. Both containers rely on JsonTreeAccess for freeing
 * and cloning. Pointers returned by accessors and setters stay owned by the tree, so they dangle
 * once that element is replaced or deleted.
 */
#include "utils/JsonValue.h"

#include <utility>

#include "utils/JsonDateTime.h"

namespace {

[[noreturn]] void Fail(const QString& message) { throw EJsonError(message); }

[[noreturn]] void FailArrayRequired() { Fail(QStringLiteral("JSON array required")); }
[[noreturn]] void FailObjectRequired() { Fail(QStringLiteral("JSON object required")); }

// The kind checks of the typed accessors: the class named or a descendant, else the message.
template <class T>
T* Expect(TJson* value, const char* message) {
  // The cast needs a non-null value to be meaningful; GetAt and GetItem ensure that by returning
  // the shared null for empty slots and raising when nothing is found.
  if (auto* typed = dynamic_cast<T*>(value)) return typed;
  Fail(QString::fromLatin1(message));
}

constexpr const char* kNullExpected = "Value 'null' expected";
constexpr const char* kFalseExpected = "Value 'false' expected";
constexpr const char* kTrueExpected = "Value 'true' expected";
constexpr const char* kObjectExpected = "JSON object expected";
constexpr const char* kStringExpected = "JSON string expected";
constexpr const char* kArrayExpected = "JSON array expected";
constexpr const char* kNumberExpected = "JSON number expected";

// Turns an empty slot into the shared null on the way out, so readers need no nullptr test. The
// slot itself stays nullptr.
TJson* OrNull(TJson* value) { return value ? value : TJsonNull::Instance(); }

}  // namespace

// Freeing and copying walk the tree with a list of their own instead of recursion, so a tree of
// any depth (built in code; the parser bounds its depth) never exhausts the stack.
struct JsonTreeAccess {
  static bool IsContainer(const TJson* value) { return value->IsArray() || value->IsObject(); }

  // Frees a scalar at once; a container goes onto pending so its subtree is walked, not recursed.
  static void Release(TJson* value, std::vector<TJson*>& pending) {
    // Literals are shared by all trees, so freeing one here would break every other tree that
    // holds it.
    if (!value || value->IsLiteral()) return;
    if (IsContainer(value))
      pending.push_back(value);
    else
      delete value;
  }

  // Moves a container's children out (scalars freed, containers onto pending) and leaves it empty.
  static void TakeChildren(TJson* value, std::vector<TJson*>& pending) {
    if (value->IsArray()) {
      auto& elements = static_cast<TJsonArray*>(value)->FElements;
      // Pending is taken from its end, so pushing in reverse makes the first nested container the
      // next one to be freed.
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) Release(*it, pending);
      // The pointers are now either freed or owned by pending. Clearing them keeps the container's
      // destructor, which calls TakeChildren again, from freeing them a second time.
      elements.clear();
    } else {
      auto& members = static_cast<TJsonObject*>(value)->FMembers;
      for (auto& member : members) Release(member.FValue, pending);
      members.clear();
    }
  }

  // Frees the containers in pending and all they hold. For [[1],[2]] with the outer array pending,
  // the first round moves both inner arrays onto pending and deletes the outer one; the next two
  // rounds free 1 with its array, then 2 with its array.
  static void FreeAll(std::vector<TJson*>& pending) {
    while (!pending.empty()) {
      TJson* value = pending.back();
      // Popped before TakeChildren runs, because that call pushes onto the same vector.
      pending.pop_back();
      TakeChildren(value, pending);
      // The container is empty by now, so its destructor finds no children and does not descend.
      delete value;
    }
  }

  // Frees one value that has just left its place in a tree.
  static void FreeOne(TJson* value) {
    std::vector<TJson*> pending;
    Release(value, pending);
    FreeAll(pending);
  }

  // A new empty container of the same kind and size, or the scalar's own clone.
  static TJson* Shell(const TJson* source) {
    // The copy starts with the full count of empty slots, which CloneTree then fills by index.
    if (source->IsArray()) return new TJsonArray(static_cast<const TJsonArray*>(source)->GetElementCount());
    if (source->IsObject()) {
      auto* copy = new TJsonObject;
      // Only capacity is reserved here, since CloneTree appends the members one by one.
      copy->FMembers.reserve(static_cast<const TJsonObject*>(source)->FMembers.size());
      return copy;
    }
    // Only scalars and literals may get here: a container's Clone calls CloneTree, which would
    // come back to Shell. A literal yields its shared instance, not a new object.
    return source->Clone().release();
  }

  // Copies depth first with a stack of frames, each remembering the next child to copy. For
  // [1,[2]] the root gets two slots; 1 is cloned into slot 0, an empty one-slot array goes into
  // slot 1 and is pushed, 2 is copied into it, and then both frames are popped as their next
  // reaches the size.
  static JsonPtr CloneTree(const TJson& root) {
    // Owns the partly built copy from the start, so an exception on the way frees whatever is
    // already attached. The targets in the frames are only borrowed.
    JsonPtr result(Shell(&root));
    struct Frame {
      const TJson* source;
      TJson* target;
      size_t next;
    };
    std::vector<Frame> stack{{&root, result.get(), 0}};
    while (!stack.empty()) {
      // This reference is valid only until the stack is pushed or popped, so nothing may use frame
      // after either.
      Frame& frame = stack.back();
      const TJson* child = nullptr;
      TJson* copy = nullptr;
      if (frame.source->IsArray()) {
        auto* array = static_cast<const TJsonArray*>(frame.source);
        if (frame.next == array->FElements.size()) {
          stack.pop_back();
          continue;
        }
        // An empty slot is copied as the shared null, so the copy may hold an instance where the
        // source holds nullptr; both read the same.
        child = OrNull(array->FElements[frame.next]);
        copy = Shell(child);
        // Attached to its parent before its own children are copied, which puts it under the
        // ownership of result.
        static_cast<TJsonArray*>(frame.target)->FElements[frame.next] = copy;
      } else {
        auto* object = static_cast<const TJsonObject*>(frame.source);
        if (frame.next == object->FMembers.size()) {
          stack.pop_back();
          continue;
        }
        const TJsonMember& member = object->FMembers[frame.next];
        child = OrNull(member.FValue);
        copy = Shell(child);
        // Members are appended in source order without a name search, so duplicates survive the
        // copy.
        static_cast<TJsonObject*>(frame.target)->FMembers.push_back({member.FName, copy});
      }
      ++frame.next;  // before the push below moves the frames
      if (IsContainer(child)) stack.push_back({child, copy, 0});
    }
    return result;
  }
};

void FreeJson(TJson* value) {
  // The literal test is what lets a JsonPtr hold a shared instance, since its deleter ends here.
  if (!value || value->IsLiteral()) return;
  delete value;  // containers free their subtrees without recursion
}

// ---- TJson: the base raises the kind errors ----

TJson* TJson::GetAt(int32_t) const { FailArrayRequired(); }
TJsonNull* TJson::GetNullAt(int32_t) const { FailArrayRequired(); }
TJsonFalse* TJson::GetFalseAt(int32_t) const { FailArrayRequired(); }
TJsonTrue* TJson::GetTrueAt(int32_t) const { FailArrayRequired(); }
TJsonObject* TJson::GetObjectAt(int32_t) const { FailArrayRequired(); }
TJsonString* TJson::GetStringAt(int32_t) const { FailArrayRequired(); }
TJsonArray* TJson::GetArrayAt(int32_t) const { FailArrayRequired(); }
TJsonNumber* TJson::GetNumberAt(int32_t) const { FailArrayRequired(); }

TJson* TJson::GetItem(const QString&) const { FailObjectRequired(); }
TJsonNull* TJson::GetNullItem(const QString&) const { FailObjectRequired(); }
TJsonFalse* TJson::GetFalseItem(const QString&) const { FailObjectRequired(); }
TJsonTrue* TJson::GetTrueItem(const QString&) const { FailObjectRequired(); }
TJsonObject* TJson::GetObjectItem(const QString&) const { FailObjectRequired(); }
TJsonString* TJson::GetStringItem(const QString&) const { FailObjectRequired(); }
TJsonArray* TJson::GetArrayItem(const QString&) const { FailObjectRequired(); }
TJsonNumber* TJson::GetNumberItem(const QString&) const { FailObjectRequired(); }

void TJson::SetAt(int32_t, const TJson*) { FailArrayRequired(); }
void TJson::SetItem(const QString&, const TJson*) { FailObjectRequired(); }

// Default for values whose text has no inner lines: the indented form equals the compact one.
// Arrays and objects override it.
void TJson::WriteIndented(QString& builder, QChar, int32_t, int32_t) const { WriteCompact(builder); }

bool TJson::AsBoolean() const { Fail(QStringLiteral("JSON boolean required")); }
double TJson::AsDateTime() const { Fail(QStringLiteral("JSON date/time required")); }
int32_t TJson::AsDateTimeOffset() const { Fail(QStringLiteral("JSON date/time required")); }
double TJson::AsNumber() const { Fail(QStringLiteral("JSON number required")); }
QString TJson::AsString() const { Fail(QStringLiteral("JSON string required")); }

// ---- Literals and scalars ----

TJsonNull* TJsonNull::Instance() {
  // Built on the first call; the language guarantees a single construction even when several
  // threads call at once. Kind checks and Clone rely on this one address being shared.
  static TJsonNull instance;
  return &instance;
}
TJsonFalse* TJsonFalse::Instance() {
  static TJsonFalse instance;
  return &instance;
}
TJsonTrue* TJsonTrue::Instance() {
  static TJsonTrue instance;
  return &instance;
}

// The owner returned wraps the shared instance, and its deleter leaves literals alone, so dropping
// it has no effect.
JsonPtr TJsonNull::Clone() const { return JsonPtr(Instance()); }
JsonPtr TJsonFalse::Clone() const { return JsonPtr(Instance()); }
JsonPtr TJsonTrue::Clone() const { return JsonPtr(Instance()); }
JsonPtr TJsonNumber::Clone() const { return JsonPtr(new TJsonNumber(FValue)); }
JsonPtr TJsonString::Clone() const { return JsonPtr(new TJsonString(FValue)); }

// The text is parsed anew on each call and nothing is cached, so asking IsDateTime and then
// AsDateTime parses twice.
bool TJsonString::IsDateTime() const {
  double value = 0;
  int32_t offset = 0;
  return TryReadJsonDateTime(FValue, value, offset);
}

double TJsonString::AsDateTime() const {
  double value = 0;
  int32_t offset = 0;
  // The base version always raises, so the return below is reached only with a parsed value.
  if (!TryReadJsonDateTime(FValue, value, offset)) TJson::AsDateTime();
  return value;
}

int32_t TJsonString::AsDateTimeOffset() const {
  double value = 0;
  int32_t offset = 0;
  if (!TryReadJsonDateTime(FValue, value, offset)) TJson::AsDateTimeOffset();
  return offset;
}

// Does not raise, unlike AsDateTime. A result of 0 is ambiguous, as midnight of 1899-12-30 is also
// 0; IsDateTime tells the two apart.
double TJsonString::DateTime() const {
  double value = 0;
  int32_t offset = 0;
  return TryReadJsonDateTime(FValue, value, offset) ? value : 0.0;
}

// An offset of 0 likewise means either UTC or text that is not a date-time.
int32_t TJsonString::DateTimeOffset() const {
  double value = 0;
  int32_t offset = 0;
  return TryReadJsonDateTime(FValue, value, offset) ? offset : 0;
}

// ---- TJsonArray ----

TJsonArray::TJsonArray(int32_t elementCount) {
  // Must come before the cast: -1 as size_t would be the largest possible size.
  if (elementCount < 0) Fail(QStringLiteral("Value can't be negative"));
  FElements.assign(static_cast<size_t>(elementCount), nullptr);
}

// Moves its own children out and frees them in a loop. When FreeAll deletes this array it has been
// emptied already, so both calls do nothing.
TJsonArray::~TJsonArray() {
  std::vector<TJson*> pending;
  JsonTreeAccess::TakeChildren(this, pending);
  JsonTreeAccess::FreeAll(pending);
}

void TJsonArray::CheckIndex(int32_t index) const {
  if (index < 0 || index >= GetElementCount()) Fail(QStringLiteral("Incorrect index ") + QString::number(index));
}

void TJsonArray::SetElementCount(int32_t value) {
  if (value < 0) Fail(QStringLiteral("Value can't be negative"));
  const auto count = static_cast<size_t>(value);
  if (count < FElements.size()) {
    std::vector<TJson*> pending;
    // Walks from the end down to count: with 5 elements and a new count of 2, i takes 4, 3 and 2.
    for (size_t i = FElements.size(); i-- > count;) JsonTreeAccess::Release(FElements[i], pending);
    // Drops the released pointers before the nested containers are freed, so the array no longer
    // refers to any of them.
    FElements.resize(count);
    JsonTreeAccess::FreeAll(pending);
  } else {
    FElements.resize(count, nullptr);
  }
}

TJson* TJsonArray::GetElement(int32_t index) const {
  CheckIndex(index);
  return OrNull(FElements[index]);
}

// The typed getters raise in two stages: GetAt for a bad index, Expect for the wrong kind. An
// empty slot passes here as null and fails the others with their kind message.
TJsonNull* TJsonArray::GetNullAt(int32_t index) const { return Expect<TJsonNull>(GetAt(index), kNullExpected); }
TJsonFalse* TJsonArray::GetFalseAt(int32_t index) const { return Expect<TJsonFalse>(GetAt(index), kFalseExpected); }
TJsonTrue* TJsonArray::GetTrueAt(int32_t index) const { return Expect<TJsonTrue>(GetAt(index), kTrueExpected); }
TJsonObject* TJsonArray::GetObjectAt(int32_t index) const { return Expect<TJsonObject>(GetAt(index), kObjectExpected); }
TJsonString* TJsonArray::GetStringAt(int32_t index) const { return Expect<TJsonString>(GetAt(index), kStringExpected); }
TJsonArray* TJsonArray::GetArrayAt(int32_t index) const { return Expect<TJsonArray>(GetAt(index), kArrayExpected); }
TJsonNumber* TJsonArray::GetNumberAt(int32_t index) const { return Expect<TJsonNumber>(GetAt(index), kNumberExpected); }

// Does not check index; callers do that first. The new value is stored before the old one is
// freed, so the slot does not hold a freed pointer.
void TJsonArray::Put(int32_t index, TJson* value) { JsonTreeAccess::FreeOne(std::exchange(FElements[index], value)); }

TJson* TJsonArray::SetJson(int32_t index, const TJson* value) {
  CheckIndex(index);
  // Copy before freeing: value may live inside the element it replaces.
  TJson* copy = value ? value->Clone().release() : nullptr;
  Put(index, copy);
  // The pointer refers to the stored copy, or to the shared null when value was nullptr.
  return OrNull(copy);
}

void TJsonArray::SetNull(int32_t index) {
  CheckIndex(index);
  Put(index, TJsonNull::Instance());
}

void TJsonArray::SetFalse(int32_t index) {
  CheckIndex(index);
  Put(index, TJsonFalse::Instance());
}

void TJsonArray::SetTrue(int32_t index) {
  CheckIndex(index);
  Put(index, TJsonTrue::Instance());
}

void TJsonArray::SetNumber(int32_t index, double value) {
  CheckIndex(index);
  Put(index, new TJsonNumber(value));
}

void TJsonArray::SetString(int32_t index, const QString& value) {
  CheckIndex(index);
  Put(index, new TJsonString(value));
}

// Dates have no kind of their own: they are stored as strings and recognized again by parsing.
void TJsonArray::SetDateTime(int32_t index, double value, int32_t offset) {
  SetString(index, JsonDateTimeText(value, offset));
}

TJsonArray* TJsonArray::SetArray(int32_t index, int32_t elementCount) {
  CheckIndex(index);
  // A negative count raises in the constructor, before Put, so the old element stays in place.
  auto* array = new TJsonArray(elementCount);
  Put(index, array);
  return array;
}

TJsonObject* TJsonArray::SetObject(int32_t index) {
  CheckIndex(index);
  auto* object = new TJsonObject;
  Put(index, object);
  return object;
}

// Adds one empty slot and returns its index: with 3 elements the new slot is 3. The limit keeps
// the count within int32_t, which all indexes use.
int32_t TJsonArray::Grow() {
  if (FElements.size() >= static_cast<size_t>(INT32_MAX)) Fail(QStringLiteral("JSON array too large"));
  FElements.push_back(nullptr);
  return GetElementCount() - 1;
}

void TJsonArray::AppendNull() { SetNull(Grow()); }
void TJsonArray::AppendFalse() { SetFalse(Grow()); }
void TJsonArray::AppendTrue() { SetTrue(Grow()); }
void TJsonArray::AppendNumber(double value) { SetNumber(Grow(), value); }
void TJsonArray::AppendString(const QString& value) { SetString(Grow(), value); }
void TJsonArray::AppendDateTime(double value, int32_t offset) {
  const QString text = JsonDateTimeText(value, offset);  // may raise: before the array grows
  SetString(Grow(), text);
}
TJsonArray* TJsonArray::AppendArray(int32_t elementCount) {
  // Checked before Grow; raised later by the constructor, the error would leave an extra empty
  // slot behind.
  if (elementCount < 0) Fail(QStringLiteral("Value can't be negative"));
  return SetArray(Grow(), elementCount);
}
TJsonObject* TJsonArray::AppendObject() { return SetObject(Grow()); }
TJson* TJsonArray::AppendJson(const TJson* value) {
  // Cloned before the array grows, so appending an array to itself copies it without the new slot.
  // The owner frees the copy if Grow raises.
  JsonPtr copy(value ? value->Clone().release() : nullptr);
  const int32_t index = Grow();
  Put(index, copy.release());
  return GetElement(index);
}

// Opens the slot that the other Insert methods then fill, and makes their range check. With 3
// elements, index 3 appends and 4 raises.
void TJsonArray::InsertNull(int32_t index) {
  if (index == GetElementCount()) {
    AppendNull();
    return;
  }
  CheckIndex(index);
  FElements.insert(FElements.begin() + index, nullptr);
}

void TJsonArray::InsertFalse(int32_t index) {
  // The new slot holds nullptr or the shared null, so the setter that follows has nothing to free.
  InsertNull(index);
  SetFalse(index);
}

void TJsonArray::InsertTrue(int32_t index) {
  InsertNull(index);
  SetTrue(index);
}

void TJsonArray::InsertNumber(int32_t index, double value) {
  InsertNull(index);
  SetNumber(index, value);
}

void TJsonArray::InsertString(int32_t index, const QString& value) {
  InsertNull(index);
  SetString(index, value);
}

void TJsonArray::InsertDateTime(int32_t index, double value, int32_t offset) {
  const QString text = JsonDateTimeText(value, offset);  // may raise: before the array changes
  InsertString(index, text);
}

TJsonArray* TJsonArray::InsertArray(int32_t index, int32_t elementCount) {
  // Tested before the slot is opened, so a bad count leaves the array unchanged.
  if (elementCount < 0) Fail(QStringLiteral("Value can't be negative"));
  InsertNull(index);
  return SetArray(index, elementCount);
}

TJsonObject* TJsonArray::InsertObject(int32_t index) {
  InsertNull(index);
  return SetObject(index);
}

TJson* TJsonArray::InsertJson(int32_t index, const TJson* value) {
  // Rejects a bad index before the possibly large copy is made; InsertNull would notice it only
  // afterwards.
  if (index != GetElementCount()) CheckIndex(index);
  JsonPtr copy(value ? value->Clone().release() : nullptr);
  InsertNull(index);
  Put(index, copy.release());
  return GetElement(index);
}

void TJsonArray::Delete(int32_t index) {
  CheckIndex(index);
  TJson* old = FElements[index];
  // The slot is removed before the value is freed; later elements move one place down, so indexes
  // held by callers shift.
  FElements.erase(FElements.begin() + index);
  JsonTreeAccess::FreeOne(old);
}

void TJsonArray::Swap(int32_t index1, int32_t index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  // Only the pointers trade places, so element pointers held by callers stay valid.
  std::swap(FElements[index1], FElements[index2]);
}

JsonPtr TJsonArray::Clone() const { return JsonTreeAccess::CloneTree(*this); }

// ---- TJsonObject ----

TJsonObject::~TJsonObject() { DeleteAll(); }

void TJsonObject::CheckIndex(int32_t index) const {
  if (index < 0 || index >= MemberCount()) Fail(QStringLiteral("Incorrect index ") + QString::number(index));
}

// Scans from the end, in time linear in the member count. With names a, b, a, looking for a gives
// 2. The comparison is case-sensitive.
int32_t TJsonObject::Find(const QString& name) const {
  for (int32_t i = MemberCount() - 1; i >= 0; --i)
    if (FMembers[i].FName == name) return i;
  return -1;
}

// A nullptr result means the name is absent; a member with an empty value gives the shared null
// instead.
TJson* TJsonObject::GetMember(const QString& name) const {
  const int32_t index = Find(name);
  return index < 0 ? nullptr : OrNull(FMembers[index].FValue);
}

TJson* TJsonObject::GetItem(const QString& name) const {
  TJson* value = GetMember(name);
  if (!value) Fail(QStringLiteral("Item '") + name + QStringLiteral("' not found"));
  return value;
}

// An absent name raises the not-found error from GetItem, so it differs from a member that is
// present but of another kind.
TJsonNull* TJsonObject::GetNullItem(const QString& name) const {
  return Expect<TJsonNull>(GetItem(name), kNullExpected);
}
TJsonFalse* TJsonObject::GetFalseItem(const QString& name) const {
  return Expect<TJsonFalse>(GetItem(name), kFalseExpected);
}
TJsonTrue* TJsonObject::GetTrueItem(const QString& name) const {
  return Expect<TJsonTrue>(GetItem(name), kTrueExpected);
}
TJsonObject* TJsonObject::GetObjectItem(const QString& name) const {
  return Expect<TJsonObject>(GetItem(name), kObjectExpected);
}
TJsonString* TJsonObject::GetStringItem(const QString& name) const {
  return Expect<TJsonString>(GetItem(name), kStringExpected);
}
TJsonArray* TJsonObject::GetArrayItem(const QString& name) const {
  return Expect<TJsonArray>(GetItem(name), kArrayExpected);
}
TJsonNumber* TJsonObject::GetNumberItem(const QString& name) const {
  return Expect<TJsonNumber>(GetItem(name), kNumberExpected);
}

void TJsonObject::Append(const QString& name, TJson* value) {
  // Capacity starts at 16 and doubles, and shrinks again after deletions (see Delete).
  if (FMembers.size() == FMembers.capacity()) {
    // Stopping at half the int32_t range keeps the doubled capacity, and so each member index,
    // within int32_t.
    if (FMembers.size() >= static_cast<size_t>(INT32_MAX) / 2) {
      // The object already owns value at this point, so it must be freed before the error leaves.
      FreeJson(value);
      Fail(QStringLiteral("JSON object too large"));
    }
    // An empty vector that is full has capacity 0, which doubling would leave at 0. After 16
    // members, the 17th asks for room for 32.
    FMembers.reserve(FMembers.empty() ? 16 : FMembers.capacity() * 2);
  }
  FMembers.push_back({name, value});
}

TJson* TJsonObject::Put(const QString& name, TJson* value) {
  const int32_t index = Find(name);
  if (index < 0) {
    Append(name, value);
  } else {
    // Keeps the member's position and name; only the value changes.
    JsonTreeAccess::FreeOne(std::exchange(FMembers[index].FValue, value));
  }
  return OrNull(value);
}

TJson* TJsonObject::SetJson(const QString& name, const TJson* value) {
  // The clone is finished before Put frees the old value, so value may be part of the member being
  // replaced.
  return Put(name, value ? value->Clone().release() : nullptr);
}

void TJsonObject::SetNull(const QString& name) { Put(name, TJsonNull::Instance()); }
void TJsonObject::SetFalse(const QString& name) { Put(name, TJsonFalse::Instance()); }
void TJsonObject::SetTrue(const QString& name) { Put(name, TJsonTrue::Instance()); }
void TJsonObject::SetNumber(const QString& name, double value) { Put(name, new TJsonNumber(value)); }
void TJsonObject::SetString(const QString& name, const QString& value) { Put(name, new TJsonString(value)); }
void TJsonObject::SetDateTime(const QString& name, double value, int32_t offset) {
  SetString(name, JsonDateTimeText(value, offset));
}
TJsonArray* TJsonObject::SetArray(const QString& name, int32_t elementCount) {
  // The cast holds because Put returns the very pointer it was given. A negative count raises in
  // the constructor, before the object is touched.
  return static_cast<TJsonArray*>(Put(name, new TJsonArray(elementCount)));
}
TJsonObject* TJsonObject::SetObject(const QString& name) {
  return static_cast<TJsonObject*>(Put(name, new TJsonObject));
}

QString TJsonObject::GetMemberName(int32_t index) const {
  CheckIndex(index);
  return FMembers[index].FName;
}

// Does not look for other members of that name, so a rename can create a duplicate; Find then
// returns the one with the higher index.
void TJsonObject::SetMemberName(int32_t index, const QString& value) {
  CheckIndex(index);
  FMembers[index].FName = value;
}

TJson* TJsonObject::GetMemberValue(int32_t index) const {
  CheckIndex(index);
  return OrNull(FMembers[index].FValue);
}

void TJsonObject::SetMemberValue(int32_t index, const TJson* value) {
  CheckIndex(index);
  // Copied first, since value may lie inside the member value freed on the next line.
  TJson* copy = value ? value->Clone().release() : nullptr;
  JsonTreeAccess::FreeOne(std::exchange(FMembers[index].FValue, copy));
}

void TJsonObject::Delete(int32_t index) {
  CheckIndex(index);
  // Must be read before the last member overwrites this place.
  TJson* old = FMembers[index].FValue;
  // Deleting index 1 of a, b, c, d leaves a, d, c. The test avoids moving the last member onto
  // itself.
  if (index != MemberCount() - 1) FMembers[index] = std::move(FMembers.back());
  FMembers.pop_back();
  // With a capacity of 32, 16 members keep it and 15 ask for a shrink, as 30 is below 32.
  if (FMembers.size() * 2 < FMembers.capacity()) FMembers.shrink_to_fit();
  JsonTreeAccess::FreeOne(old);
}

// Removes only the last of several duplicates, and does nothing when the name is absent.
void TJsonObject::Delete(const QString& name) {
  const int32_t index = Find(name);
  if (index >= 0) Delete(index);
}

void TJsonObject::DeleteAll() {
  std::vector<TJson*> pending;
  JsonTreeAccess::TakeChildren(this, pending);
  // TakeChildren has cleared the members but clear keeps the capacity; swapping with an empty
  // vector gives the storage back. The object can be filled again afterwards.
  std::vector<TJsonMember>().swap(FMembers);
  JsonTreeAccess::FreeAll(pending);
}

JsonPtr TJsonObject::Clone() const { return JsonTreeAccess::CloneTree(*this); }
