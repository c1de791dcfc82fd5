#pragma once

// JSON documents in memory: a tree of values that keeps member order and duplicate names as the
// text had them. Arrays own their elements and objects their member values; null, false and true
// are three shared instances that are never freed. An empty slot or member value reads as null.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Errors.h"

// Raised by every parse and access error of the JSON tree.
class EJsonError : public Exception {
 public:
  using Exception::Exception;
};

class TJson;
class TJsonNull;
class TJsonFalse;
class TJsonTrue;
class TJsonNumber;
class TJsonString;
class TJsonArray;
class TJsonObject;
struct JsonTreeAccess;

// Frees a value the caller owns; the shared literals are left alone. Never `delete` a TJson
// directly: a literal would be destroyed.
void FreeJson(TJson* value);

struct JsonDeleter {
  void operator()(TJson* value) const { FreeJson(value); }
};
template <class T = TJson>
using JsonOwner = std::unique_ptr<T, JsonDeleter>;
using JsonPtr = JsonOwner<TJson>;

// Abstract value. The base accessors raise the kind errors, so a decoder can call GetItem or
// GetAt on any value and get a clear message when the document has another shape.
class TJson {
 public:
  TJson() = default;
  TJson(const TJson&) = delete;
  TJson& operator=(const TJson&) = delete;
  virtual ~TJson() = default;

  // A deep copy owned by the caller.
  virtual JsonPtr Clone() const = 0;

  virtual TJson* GetAt(int32_t index) const;
  virtual TJsonNull* GetNullAt(int32_t index) const;
  virtual TJsonFalse* GetFalseAt(int32_t index) const;
  virtual TJsonTrue* GetTrueAt(int32_t index) const;
  virtual TJsonObject* GetObjectAt(int32_t index) const;
  virtual TJsonString* GetStringAt(int32_t index) const;
  virtual TJsonArray* GetArrayAt(int32_t index) const;
  virtual TJsonNumber* GetNumberAt(int32_t index) const;

  virtual TJson* GetItem(const QString& name) const;
  virtual TJsonNull* GetNullItem(const QString& name) const;
  virtual TJsonFalse* GetFalseItem(const QString& name) const;
  virtual TJsonTrue* GetTrueItem(const QString& name) const;
  virtual TJsonObject* GetObjectItem(const QString& name) const;
  virtual TJsonString* GetStringItem(const QString& name) const;
  virtual TJsonArray* GetArrayItem(const QString& name) const;
  virtual TJsonNumber* GetNumberItem(const QString& name) const;

  // Store a copy of value (the caller keeps value); nullptr stores an empty slot.
  virtual void SetAt(int32_t index, const TJson* value);
  virtual void SetItem(const QString& name, const TJson* value);

  virtual void WriteCompact(QString& builder) const = 0;
  virtual void WriteIndented(QString& builder, QChar indentChar, int32_t level, int32_t tabSize) const;

  virtual bool AsBoolean() const;
  virtual double AsDateTime() const;         // days since 1899-12-30, as written (not converted to UTC)
  virtual int32_t AsDateTimeOffset() const;  // minutes east of UTC
  virtual double AsNumber() const;
  virtual QString AsString() const;

  virtual bool IsArray() const { return false; }
  virtual bool IsBoolean() const { return false; }
  virtual bool IsDateTime() const { return false; }
  virtual bool IsLiteral() const { return false; }
  virtual bool IsNull() const { return false; }
  virtual bool IsNumber() const { return false; }
  virtual bool IsObject() const { return false; }
  virtual bool IsString() const { return false; }

  // The value's JSON text: compact, or over CR LF lines indented by tabSize characters per level.
  QString ToString(bool prettyPrint = false, bool useTabChar = false, int32_t tabSize = 2) const;
  QByteArray ToUtf8(bool prettyPrint = false, bool useTabChar = false, int32_t tabSize = 2) const;
  // Creates or overwrites the file (through a temporary); raises EInOutError when it cannot.
  void ToUtf8File(const QString& fileName, bool prettyPrint = false, bool useTabChar = false,
                  int32_t tabSize = 2) const;
};

// Base of the three shared literals; they live for the whole run.
class TJsonLiteral : public TJson {
 public:
  bool IsLiteral() const override { return true; }

 protected:
  TJsonLiteral() = default;
  ~TJsonLiteral() override = default;
};

class TJsonNull final : public TJsonLiteral {
 public:
  static TJsonNull* Instance();
  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  bool IsNull() const override { return true; }

 private:
  TJsonNull() = default;
  ~TJsonNull() override = default;
};

class TJsonFalse final : public TJsonLiteral {
 public:
  static TJsonFalse* Instance();
  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  bool AsBoolean() const override { return false; }
  bool IsBoolean() const override { return true; }

 private:
  TJsonFalse() = default;
  ~TJsonFalse() override = default;
};

class TJsonTrue final : public TJsonLiteral {
 public:
  static TJsonTrue* Instance();
  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  bool AsBoolean() const override { return true; }
  bool IsBoolean() const override { return true; }

 private:
  TJsonTrue() = default;
  ~TJsonTrue() override = default;
};

class TJsonNumber final : public TJson {
 public:
  explicit TJsonNumber(double value) : FValue(value) {}
  double Value() const { return FValue; }
  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  double AsNumber() const override { return FValue; }
  bool IsNumber() const override { return true; }

 private:
  double FValue;
};

class TJsonString final : public TJson {
 public:
  explicit TJsonString(const QString& value) : FValue(value) {}
  const QString& Value() const { return FValue; }
  // The text read as a date-time; 0 when it is not one.
  double DateTime() const;
  int32_t DateTimeOffset() const;
  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  QString AsString() const override { return FValue; }
  bool IsString() const override { return true; }
  bool IsDateTime() const override;
  double AsDateTime() const override;
  int32_t AsDateTimeOffset() const override;

 private:
  QString FValue;
};

class TJsonArray final : public TJson {
 public:
  // An array of elementCount empty slots (they read as null).
  explicit TJsonArray(int32_t elementCount = 0);
  ~TJsonArray() override;

  int32_t GetElementCount() const { return static_cast<int32_t>(FElements.size()); }
  int32_t ElementCount() const { return GetElementCount(); }
  // Shrinking frees the elements cut off; growing adds empty slots.
  void SetElementCount(int32_t value);

  TJson* GetElement(int32_t index) const;
  void SetElement(int32_t index, const TJson* element) { SetJson(index, element); }

  TJson* GetAt(int32_t index) const override { return GetElement(index); }
  TJsonNull* GetNullAt(int32_t index) const override;
  TJsonFalse* GetFalseAt(int32_t index) const override;
  TJsonTrue* GetTrueAt(int32_t index) const override;
  TJsonObject* GetObjectAt(int32_t index) const override;
  TJsonString* GetStringAt(int32_t index) const override;
  TJsonArray* GetArrayAt(int32_t index) const override;
  TJsonNumber* GetNumberAt(int32_t index) const override;
  void SetAt(int32_t index, const TJson* value) override { SetJson(index, value); }

  // Stores a copy of value (the caller keeps value) and returns the stored copy.
  TJson* SetJson(int32_t index, const TJson* value);
  void SetNull(int32_t index);
  void SetFalse(int32_t index);
  void SetTrue(int32_t index);
  void SetNumber(int32_t index, double value);
  void SetString(int32_t index, const QString& value);
  void SetDateTime(int32_t index, double value, int32_t offset);
  TJsonArray* SetArray(int32_t index, int32_t elementCount = 0);
  TJsonObject* SetObject(int32_t index);

  void AppendNull();
  void AppendFalse();
  void AppendTrue();
  void AppendNumber(double value);
  void AppendString(const QString& value);
  void AppendDateTime(double value, int32_t offset);
  TJsonArray* AppendArray(int32_t elementCount = 0);
  TJsonObject* AppendObject();
  TJson* AppendJson(const TJson* value);

  // index may equal ElementCount (append); the elements from index on move one place up.
  void InsertNull(int32_t index);
  void InsertFalse(int32_t index);
  void InsertTrue(int32_t index);
  void InsertNumber(int32_t index, double value);
  void InsertString(int32_t index, const QString& value);
  void InsertDateTime(int32_t index, double value, int32_t offset);
  TJsonArray* InsertArray(int32_t index, int32_t elementCount = 0);
  TJsonObject* InsertObject(int32_t index);
  TJson* InsertJson(int32_t index, const TJson* value);

  void Delete(int32_t index);
  void Swap(int32_t index1, int32_t index2);

  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  void WriteIndented(QString& builder, QChar indentChar, int32_t level, int32_t tabSize) const override;
  bool IsArray() const override { return true; }

 private:
  friend struct JsonTreeAccess;
  friend class TJsonParser;
  void CheckIndex(int32_t index) const;
  // Frees the old element of a checked slot and stores value, which the array now owns.
  void Put(int32_t index, TJson* value);
  int32_t Grow();

  std::vector<TJson*> FElements;  // nullptr is an empty slot
};

struct TJsonMember {
  QString FName;
  TJson* FValue = nullptr;  // owned; nullptr is an empty value
};

class TJsonObject final : public TJson {
 public:
  TJsonObject() = default;
  ~TJsonObject() override;

  int32_t MemberCount() const { return static_cast<int32_t>(FMembers.size()); }

  // Index of the last member named exactly name (so of duplicates the last counts); -1 when absent.
  int32_t Find(const QString& name) const;
  // The member's value, or nullptr when there is no such member.
  TJson* GetMember(const QString& name) const;
  TJson* GetItem(const QString& name) const override;
  TJsonNull* GetNullItem(const QString& name) const override;
  TJsonFalse* GetFalseItem(const QString& name) const override;
  TJsonTrue* GetTrueItem(const QString& name) const override;
  TJsonObject* GetObjectItem(const QString& name) const override;
  TJsonString* GetStringItem(const QString& name) const override;
  TJsonArray* GetArrayItem(const QString& name) const override;
  TJsonNumber* GetNumberItem(const QString& name) const override;

  // Replace the value of the member Find returns, or append a member; return the stored value.
  TJson* SetMember(const QString& name, const TJson* value) { return SetJson(name, value); }
  void SetItem(const QString& name, const TJson* value) override { SetJson(name, value); }
  TJson* SetJson(const QString& name, const TJson* value);
  void SetNull(const QString& name);
  void SetFalse(const QString& name);
  void SetTrue(const QString& name);
  void SetNumber(const QString& name, double value);
  void SetString(const QString& name, const QString& value);
  void SetDateTime(const QString& name, double value, int32_t offset);
  TJsonArray* SetArray(const QString& name, int32_t elementCount = 0);
  TJsonObject* SetObject(const QString& name);

  QString GetMemberName(int32_t index) const;
  void SetMemberName(int32_t index, const QString& value);
  TJson* GetMemberValue(int32_t index) const;
  void SetMemberValue(int32_t index, const TJson* value);

  // The last member takes the freed place, so the order of the others changes.
  void Delete(int32_t index);
  void Delete(const QString& name);
  void DeleteAll();

  JsonPtr Clone() const override;
  void WriteCompact(QString& builder) const override;
  void WriteIndented(QString& builder, QChar indentChar, int32_t level, int32_t tabSize) const override;
  bool IsObject() const override { return true; }

 private:
  friend struct JsonTreeAccess;
  friend class TJsonParser;
  void CheckIndex(int32_t index) const;
  // Stores value (now owned) under name: replaces the found member's value or appends.
  TJson* Put(const QString& name, TJson* value);
  void Append(const QString& name, TJson* value);

  std::vector<TJsonMember> FMembers;
};
