// Every Vec2, Vec3, Vec4 and Euler body fed hostile values: NaN, infinities, signed zeros, 1e300, index and
// stride 2^31 - 1, missing optionals, arrays that are short, null or hold text, order texts that are not
// orders, and objects of every maths class (with hostile components too) as receiver and as each argument.
// A call may return or raise one of the classes' own failures; it may not raise anything else, change its
// receiver when it fails, or trip the sanitizers.
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/boxes.h"
#include "core/zt_instance.h"
#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

// The texts a maths body may fail with: its own, and those of the array reads and element conversions.
const std::regex kAllowed(
    "TypeError: (Not an? (Vec2|Vec3|Vec4|Euler)!|\\w+ is not an? (Vec2|Vec3|Vec4|Euler|Quaternion|Matrix|Matrix3)!)|"
    "RangeError: ((Vec2|Vec3|Vec4|Matrix column|Matrix3 column) component index out of range|"
    "(Vec2|Vec3|Vec4) (index must be non-negative|stride must be positive)|Source array is null)|"
    "Error: (index out of range|REAL argument is \\w+|unable to convert string \".*\" to number|"
    "incorrect type \\(.*\\) expecting a Number \\(QXGF\\))");

// The fixture turns a function's parameter types into a walk over calls. SetUp builds the objects
// and arrays, Table holds one list of values per parameter type, and Run describes a body as a
// Shape whose entries point at those lists. RunObjects then picks the objects, RunVaried changes
// the remaining arguments one at a time, and Try makes each call and judges how it ended. objects_
// must stay as it is after SetUp, because a pick indexes both it and the tables copied from it.
class HostileArgumentsTest : public Maths3DTest {
 protected:
  // The order of the steps matters: the objects must exist before Remember captures them and
  // before the mixed array takes one of them as an element.
  void SetUp() override {
    Maths3DTest::SetUp();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Each class benign, then hostile; a plain object and null.
    for (bool hostile : {false, true}) {
      auto fill = [&](size_t i) {
        static constexpr float kBenign[] = {0.5f, -1, 2, 0.25f, 1, 0, -3, 4};
        // Built at run time, unlike the benign set, because it uses the local nan and inf. 1e30f
        // is finite itself, but its square is beyond the range of a float.
        const float kHostile[] = {nan, inf, -inf, -0.0f, 1e30f, 0, -1e-30f, 3};
        return hostile ? kHostile[i % 8] : kBenign[i % 8];
      };
      objects_.push_back(MakeFilled<ZT3D_Vec2>(fill));
      objects_.push_back(MakeFilled<ZT3D_Vec3>(fill));
      objects_.push_back(MakeFilled<ZT3D_Vec4>(fill));
      objects_.push_back(MakeFilled<ZT3D_Quaternion>(fill));
      objects_.push_back(MakeFilled<ZT3D_DualQuaternion>(fill));
      objects_.push_back(MakeFilled<ZT3D_Matrix2>(fill));
      objects_.push_back(MakeFilled<ZT3D_Matrix3>(fill));
      objects_.push_back(MakeFilled<ZT3D_Matrix>(fill));
      // An Euler carries an order text besides its three angles, so it does not go through
      // MakeFilled. The hostile one gets "zzz", which names one axis three times.
      objects_.push_back(Keep(NewMathsObject<ZT3D_Euler>({fill(0), fill(1), fill(2)}, hostile ? "zzz" : "ZYX")));
    }
    // An object that is not null and yet of no maths class, which tells a body that checks the
    // class from one that checks only for null.
    objects_.push_back(Keep(NewObjectWithPrototype(nullptr)));
    objects_.push_back(nullptr);
    for (QXObjectBase* object : objects_) Remember(object);

    // The null array comes first, so it is the one that stays in place while a body's other
    // arguments vary. The ten-element array lets reads at small indexes succeed and deliver NaN,
    // infinity and 1e300.
    arrays_ = {nullptr, Array({}), Array({1}), Array({NAN, INFINITY, -0.0, 1e300, -1e300, 5, 6, 7, 8, 9})};
    ZTLArray* texts = NewZTLArray(4);
    Keep(texts->ToValue());
    // Only "12" converts to a number, so a body that reads several elements meets a failure
    // partway, which is when a half-written receiver would show.
    for (uint64_t i = 0; i < 4; ++i) texts->SetElement(i, MakeStringValueFromCString(i == 1 ? "12" : "abc"));
    arrays_.push_back(texts);
    ZTLArray* mixed = NewZTLArray(4);
    Keep(mixed->ToValue());
    mixed->SetElement(0, kUndefinedValue);
    mixed->SetElement(1, kNullValue);
    mixed->SetElement(2, MakeBoolValue(true));
    // Entry 1 is the benign Vec3, the second object pushed in the first pass.
    mixed->SetElement(3, MakeObjectValue(objects_[1]));
    arrays_.push_back(mixed);
  }

  // Keeps a way to put the object's components back as they are now.
  void Remember(QXObjectBase* object) {
    auto remember = [&](auto* native) {
      // The components are copied into the closure, but the object is held by plain pointer, so it
      // has to outlive the entry in restores_.
      if (native) restores_.push_back([native, c = native->c] { native->c = c; });
    };
    remember(TaggedCast<ZT3D_Vec2>(object));
    remember(TaggedCast<ZT3D_Vec3>(object));
    remember(TaggedCast<ZT3D_Vec4>(object));
    remember(TaggedCast<ZT3D_Quaternion>(object));
    remember(TaggedCast<ZT3D_DualQuaternion>(object));
    remember(TaggedCast<ZT3D_Matrix2>(object));
    remember(TaggedCast<ZT3D_Matrix3>(object));
    remember(TaggedCast<ZT3D_Matrix>(object));
    if (auto* euler = TaggedCast<ZT3D_Euler>(object)) {
      // The order is state as well: without it, one successful setOrder would leave its text in
      // place for every later call on the same object.
      restores_.push_back([euler, c = euler->c, order = euler->order] {
        euler->c = c;
        euler->order = order;
      });
    }
  }

  // T needs a Components type with size() and indexing. The fill maps a component's index to its
  // value, so a benign Vec3 becomes 0.5, -1, 2.
  template <class T, class F>
  QXObjectBase* MakeFilled(F fill) {
    typename T::Components c;
    for (size_t i = 0; i < c.size(); ++i) c[i] = fill(i);
    return Make<T>(c);
  }

  // The first entry of each list has a role of its own: pick 0 is the value an argument keeps
  // while another one varies. That makes the resting values 1.5, 0, "XYZ", the null array and the
  // left-out optional.
  template <class T>
  std::vector<T> Values() {
    const double inf = std::numeric_limits<double>::infinity();
    if constexpr (std::is_same_v<T, double>) {
      // 1e300 does not fit a float, and 2147483647.0 is exact as a double but rounds to 2147483648
      // as a float, one past the largest int32_t.
      return {1.5, std::nan(""), inf, -inf, 0.0, -0.0, 1e300, -1e300, 2147483647.0, 1e-9};
    } else if constexpr (std::is_same_v<T, int32_t>) {
      // The last two are the ends of the type's range: adding one to the first or negating the
      // second overflows.
      return {0, 1, 2, 3, 4, -1, 2147483647, std::numeric_limits<int32_t>::min()};
    } else if constexpr (std::is_same_v<T, QXObjectBase*>) {
      return objects_;
    } else if constexpr (std::is_same_v<T, QXArray*>) {
      return arrays_;
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      // The explicit length 3 keeps the zero byte in the view; without it the text would end at
      // "ZY". The last entry also has three bytes, but they are not valid UTF-8.
      return {"XYZ", "", "abc", "zyx", "XYZW", std::string_view("ZY\0", 3), "\xff\xfe\xfd"};
    } else if constexpr (std::is_same_v<T, OrderText>) {
      std::vector<T> out;
      // The views point at string literals, which last as long as the program, so nothing dangles
      // once the temporary list is gone.
      for (std::string_view text : Values<std::string_view>()) out.emplace_back(text);
      return out;
    } else {
      // std::optional<U>: left out first, then every value.
      std::vector<T> out{std::nullopt};
      // An optional double therefore has 11 entries, the missing one and the ten doubles. A
      // parameter type that fits no branch and has no value_type stops the build here, and needs a
      // branch of its own.
      for (const auto& v : Values<typename T::value_type>()) out.push_back(v);
      return out;
    }
  }

  // Components of whichever maths record the object is, for the unchanged-on-failure check.
  static std::vector<uint32_t> Snapshot(QXObjectBase* object) {
    std::vector<uint32_t> bits;
    auto take = [&](const auto& c) {
      // Comparing floats would go wrong both ways: NaN differs from itself even when untouched,
      // and -0 equals 0 although the sign was changed.
      for (float f : c) bits.push_back(std::bit_cast<uint32_t>(f));
    };
    if (auto* v = TaggedCast<ZT3D_Vec2>(object)) take(v->c);
    if (auto* v = TaggedCast<ZT3D_Vec3>(object)) take(v->c);
    if (auto* v = TaggedCast<ZT3D_Vec4>(object)) take(v->c);
    if (auto* v = TaggedCast<ZT3D_Euler>(object)) {
      take(v->c);
      // The cast through an unsigned byte keeps each character in 0 to 255 whether or not char is
      // signed. A longer or shorter order also changes the length of the list, so it counts as a
      // change.
      for (char ch : v->order) bits.push_back(static_cast<uint8_t>(ch));
    }
    // Stays empty for an object of any other class, such as a quaternion or matrix, and two empty
    // lists compare equal.
    return bits;
  }

  // A body's arguments as indexes into the tables of their types' values; the receiver and the maths-object
  // arguments index objects_. Only the call itself is compiled for each body: the walk over the arguments and
  // the checks of each call are compiled once.
  static constexpr size_t kMostArguments = 8;
  using Picks = std::array<uint16_t, kMostArguments>;
  // Declared ahead because Call names it in its signature, and the function type needs only the
  // name.
  struct Shape;
  using Call = void (*)(const Shape& shape, const Picks& picks);
  // The arrays run in parallel by argument position, and positions from count on keep their zero
  // defaults and are not visited.
  struct Shape {
    size_t count = 0;
    bool receiver_first = false;                     // the first argument is the receiver (Self)
    std::array<bool, kMostArguments> object{};       // walked over every object instead of varied
    // Bounds the picks of the varied arguments; an object argument is bounded by objects_.size()
    // instead.
    std::array<size_t, kMostArguments> value_count{};  // the size of the argument's table
    std::array<const void*, kMostArguments> table{};   // the argument's table (a std::vector of its type)
  };

  template <class T>
  static constexpr bool kObjectArgument = std::is_same_v<T, QXObjectBase*> || std::is_same_v<T, Self>;

  // The values an argument of the type takes: every object for a receiver or a maths object, else Values<T>.
  template <class T>
  [[gnu::noinline]] const std::vector<T>& Table() {
    // Bodies that share a parameter type share its table. The table lives as long as the fixture,
    // so the raw pointers Run puts into a Shape stay valid for the whole walk.
    std::shared_ptr<void>& slot = tables_[std::type_index(typeid(T))];
    if (!slot) {
      auto table = std::make_shared<std::vector<T>>();
      if constexpr (kObjectArgument<T>) {
        // Keeps the order of objects_, which lets RunVaried look up the receiver there with the
        // pick that CallWith uses on this table.
        for (QXObjectBase* object : objects_) table->push_back(T{object});
      } else {
        *table = Values<T>();
      }
      // The shared_ptr<void> remembers how to destroy the vector it was made from, so tables of
      // different types can sit in one map.
      slot = table;
    }
    // The cast is sound because the key is the type itself: a slot found under T was filled by
    // this same instantiation.
    return *static_cast<const std::vector<T>*>(slot.get());
  }

  // P and K have the same length and expand together, so argument K is read from table K as a
  // vector of exactly its parameter type.
  template <auto Body, class... P, size_t... K>
  static void CallWith(const Shape& shape, const Picks& picks, std::index_sequence<K...>) {
    // The result is dropped: the walk judges how a call ends, not what it computes.
    Body((*static_cast<const std::vector<P>*>(shape.table[K]))[picks[K]]...);
  }

  // One call: returns, or fails with an allowed text and leaves the receiver as it was.
  void Try(const char* member, QXObjectBase* receiver, const Shape& shape, Call call, const Picks& picks) {
    ++calls_;
    // Every call starts from the objects' first components, so that a write before a failure shows.
    for (const auto& restore : restores_) restore();
    // Taken after the restore, so it describes the same starting state for each call on this
    // receiver. With no receiver there is nothing to compare.
    const std::vector<uint32_t> before = Snapshot(receiver);
    std::string thrown;
    try {
      call(shape, picks);
      // Success ends the check here, since a body that returns is allowed to have changed its
      // receiver.
      return;
    } catch (const ZTScriptException&) {
      // Read inside the handler, while the exception is still the current one. An exception of
      // another type is not caught here and reaches the test framework as a failure.
      thrown = ThrownKindAndMessage();
    }
    // The whole text has to match, so an allowed message with something added to it is still
    // reported. The counter sits after the &&, so it rises only on a mismatch, and it goes on
    // rising after the ten messages.
    if (!std::regex_match(thrown, kAllowed) && bad_texts_++ < 10) ADD_FAILURE() << member << " raised " << thrown;
    if (Snapshot(receiver) != before && changed_++ < 10) ADD_FAILURE() << member << " changed its receiver, then raised " << thrown;
  }

  // Every receiver and maths-object argument combination; for each, every other argument takes each of its
  // values in turn while the rest keep their first value.
  template <auto Body>
  void Run(const char* member) {
    // The unnamed parameter is there only to deduce P from the type of Body; the pointer passed in
    // is not used.
    [&]<class R, class... P>(R (*)(P...)) {
      static_assert(sizeof...(P) <= kMostArguments);
      // The void added to the tuple gives element 0 a type even when the body takes no arguments,
      // and receiver_first is then false.
      Shape shape{.count = sizeof...(P),
                  .receiver_first = std::is_same_v<std::tuple_element_t<0, std::tuple<P..., void>>, Self>,
                  .object = {kObjectArgument<P>...},
                  .value_count = {Table<P>().size()...},
                  .table = {&Table<P>()...}};
      // The lambda captures nothing, so it converts to a plain function pointer, and the walk can
      // take bodies of different signatures through one type.
      constexpr Call call = [](const Shape& shape, const Picks& picks) {
        CallWith<Body, P...>(shape, picks, std::index_sequence_for<P...>{});
      };
      // Zeroed, so each argument that is not an object rests on the first entry of its table.
      Picks picks{};
      RunObjects(member, shape, call, picks, 0);
    }(Body);
    // Tested once per body, against the running total: 40150 calls leave 150 and the deferred
    // deletes run, while 40250 leave 250 and they wait for a later body.
    if (calls_ % 20000 < 200) ProcessDeferredInstanceDeletes();
  }

  void RunObjects(const char* member, const Shape& shape, Call call, Picks& picks, size_t i) {
    // Each argument has been passed once this is reached, so the objects are settled. A body
    // without object arguments gets here once.
    if (i == shape.count) {
      RunVaried(member, shape, call, picks);
    } else if (shape.object[i]) {
      for (size_t object = 0; object < objects_.size(); ++object) {
        picks[i] = static_cast<uint16_t>(object);
        // One object argument gives 20 rounds and two give 400, so each further one multiplies a
        // body's calls by 20.
        RunObjects(member, shape, call, picks, i + 1);
      }
    } else {
      // Leaves the pick at 0; RunVaried changes these arguments later.
      RunObjects(member, shape, call, picks, i + 1);
    }
  }

  void RunVaried(const char* member, const Shape& shape, Call call, const Picks& picks) {
    // Null when the first parameter is not Self, even if other arguments are objects, so only a
    // receiver is checked for changes.
    QXObjectBase* receiver = shape.receiver_first ? objects_[picks[0]] : nullptr;
    // Makes the call with all resting values, which is the only call for a body that has nothing
    // but object arguments.
    Try(member, receiver, shape, call, picks);
    for (size_t i = 0; i < shape.count; ++i) {
      if (shape.object[i]) continue;
      // Begins at 0 again and so repeats the resting call. A body of a receiver and one double
      // makes 1 + 10 calls per object, 220 over the 20 objects.
      for (size_t value = 0; value < shape.value_count[i]; ++value) {
        // A fresh copy for each value keeps to one changed argument at a time; two hostile values
        // that are not objects are combined only where both are resting values.
        Picks varied = picks;
        varied[i] = static_cast<uint16_t>(value);
        Try(member, receiver, shape, call, varied);
      }
    }
  }

  std::vector<QXObjectBase*> objects_;
  std::vector<QXArray*> arrays_;
  // Run in full before each call, not just for the receiver, because a body may also write to
  // another object it was given.
  std::vector<std::function<void()>> restores_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> tables_;
  // These add up over all the bodies of one test, so the final checks speak for the whole walk.
  size_t calls_ = 0, bad_texts_ = 0, changed_ = 0, members_ = 0;
};

// Counts the body, then walks it under a name joined from the two arguments, such as
// "Vec3Methods.zero". It uses members_ and Run directly, so it works only inside a test of this
// fixture.
#define ZT_HOSTILE(Methods, name) (++members_, Run<Methods::name>(#Methods "." #name))

// One test walks all the bodies and shares its tables among them. A body is covered only if it has
// a line here, so a new method needs one too.
TEST_F(HostileArgumentsTest, EveryVectorAndEulerBody) {
  ZT_HOSTILE(Vec3Methods, construct);
  ZT_HOSTILE(Vec3Methods, zero);
  ZT_HOSTILE(Vec3Methods, one);
  ZT_HOSTILE(Vec3Methods, forward);
  ZT_HOSTILE(Vec3Methods, right);
  ZT_HOSTILE(Vec3Methods, up);
  ZT_HOSTILE(Vec3Methods, getX);
  ZT_HOSTILE(Vec3Methods, getY);
  ZT_HOSTILE(Vec3Methods, getZ);
  ZT_HOSTILE(Vec3Methods, setX);
  ZT_HOSTILE(Vec3Methods, setY);
  ZT_HOSTILE(Vec3Methods, setZ);
  ZT_HOSTILE(Vec3Methods, set);
  ZT_HOSTILE(Vec3Methods, setScalar);
  ZT_HOSTILE(Vec3Methods, setComponent);
  ZT_HOSTILE(Vec3Methods, getComponent);
  ZT_HOSTILE(Vec3Methods, setLength);
  ZT_HOSTILE(Vec3Methods, setFromEuler);
  ZT_HOSTILE(Vec3Methods, setFromSphericalCoords);
  ZT_HOSTILE(Vec3Methods, setFromSpherical);
  ZT_HOSTILE(Vec3Methods, setFromCylindricalCoords);
  ZT_HOSTILE(Vec3Methods, setFromCylindrical);
  ZT_HOSTILE(Vec3Methods, setFromMatrixPosition);
  ZT_HOSTILE(Vec3Methods, setFromMatrixScale);
  ZT_HOSTILE(Vec3Methods, setFromMatrixColumn);
  ZT_HOSTILE(Vec3Methods, setFromMatrix3Column);
  ZT_HOSTILE(Vec3Methods, abs);
  ZT_HOSTILE(Vec3Methods, clone);
  ZT_HOSTILE(Vec3Methods, copy);
  ZT_HOSTILE(Vec3Methods, add);
  ZT_HOSTILE(Vec3Methods, addScalar);
  ZT_HOSTILE(Vec3Methods, addScaledVector);
  ZT_HOSTILE(Vec3Methods, addVectors);
  ZT_HOSTILE(Vec3Methods, applyAxisAngle);
  ZT_HOSTILE(Vec3Methods, applyEuler);
  ZT_HOSTILE(Vec3Methods, applyQuaternion);
  ZT_HOSTILE(Vec3Methods, applyMatrix4);
  ZT_HOSTILE(Vec3Methods, applyMatrix3);
  ZT_HOSTILE(Vec3Methods, applyNormalMatrix);
  ZT_HOSTILE(Vec3Methods, angleTo);
  ZT_HOSTILE(Vec3Methods, barycentric);
  ZT_HOSTILE(Vec3Methods, clamp);
  ZT_HOSTILE(Vec3Methods, clampScalar);
  ZT_HOSTILE(Vec3Methods, clampLength);
  ZT_HOSTILE(Vec3Methods, ceil);
  ZT_HOSTILE(Vec3Methods, cross);
  ZT_HOSTILE(Vec3Methods, distanceTo);
  ZT_HOSTILE(Vec3Methods, distanceToSquared);
  ZT_HOSTILE(Vec3Methods, divide);
  ZT_HOSTILE(Vec3Methods, divideScalar);
  ZT_HOSTILE(Vec3Methods, sub);
  ZT_HOSTILE(Vec3Methods, dot);
  ZT_HOSTILE(Vec3Methods, equals);
  ZT_HOSTILE(Vec3Methods, equalsEpsilon);
  ZT_HOSTILE(Vec3Methods, fromArray);
  ZT_HOSTILE(Vec3Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec3Methods, floor);
  ZT_HOSTILE(Vec3Methods, frac);
  ZT_HOSTILE(Vec3Methods, isFinite);
  ZT_HOSTILE(Vec3Methods, length);
  ZT_HOSTILE(Vec3Methods, lengthSq);
  ZT_HOSTILE(Vec3Methods, lerp);
  ZT_HOSTILE(Vec3Methods, lerpVectors);
  ZT_HOSTILE(Vec3Methods, maxComponent);
  ZT_HOSTILE(Vec3Methods, max);
  ZT_HOSTILE(Vec3Methods, manhattanDistanceTo);
  ZT_HOSTILE(Vec3Methods, manhattanLength);
  ZT_HOSTILE(Vec3Methods, minComponent);
  ZT_HOSTILE(Vec3Methods, min);
  ZT_HOSTILE(Vec3Methods, multiply);
  ZT_HOSTILE(Vec3Methods, multiplyVectors);
  ZT_HOSTILE(Vec3Methods, multiplyScalar);
  ZT_HOSTILE(Vec3Methods, negate);
  ZT_HOSTILE(Vec3Methods, normalize);
  ZT_HOSTILE(Vec3Methods, normalizeSafe);
  ZT_HOSTILE(Vec3Methods, orthonormalize);
  ZT_HOSTILE(Vec3Methods, projectOnVector);
  ZT_HOSTILE(Vec3Methods, project);
  ZT_HOSTILE(Vec3Methods, unproject);
  ZT_HOSTILE(Vec3Methods, projectOnPlane);
  ZT_HOSTILE(Vec3Methods, reflect);
  ZT_HOSTILE(Vec3Methods, refract);
  ZT_HOSTILE(Vec3Methods, reject);
  ZT_HOSTILE(Vec3Methods, round);
  ZT_HOSTILE(Vec3Methods, random);
  ZT_HOSTILE(Vec3Methods, randomDirection);
  ZT_HOSTILE(Vec3Methods, roundToZero);
  ZT_HOSTILE(Vec3Methods, crossVectors);
  ZT_HOSTILE(Vec3Methods, subScalar);
  ZT_HOSTILE(Vec3Methods, subVectors);
  ZT_HOSTILE(Vec3Methods, toArray);
  ZT_HOSTILE(Vec3Methods, transformDirection);

  // Objects of the other classes are receivers here as well, so each Vec2 body that takes a
  // receiver also meets a Vec3, a matrix and null.
  ZT_HOSTILE(Vec2Methods, construct);
  ZT_HOSTILE(Vec2Methods, zero);
  ZT_HOSTILE(Vec2Methods, one);
  ZT_HOSTILE(Vec2Methods, right);
  ZT_HOSTILE(Vec2Methods, up);
  ZT_HOSTILE(Vec2Methods, getX);
  ZT_HOSTILE(Vec2Methods, getY);
  ZT_HOSTILE(Vec2Methods, setX);
  ZT_HOSTILE(Vec2Methods, setY);
  ZT_HOSTILE(Vec2Methods, set);
  ZT_HOSTILE(Vec2Methods, setScalar);
  ZT_HOSTILE(Vec2Methods, setComponent);
  ZT_HOSTILE(Vec2Methods, getComponent);
  ZT_HOSTILE(Vec2Methods, setLength);
  ZT_HOSTILE(Vec2Methods, abs);
  ZT_HOSTILE(Vec2Methods, add);
  ZT_HOSTILE(Vec2Methods, addScalar);
  ZT_HOSTILE(Vec2Methods, addScaledVector);
  ZT_HOSTILE(Vec2Methods, addVectors);
  ZT_HOSTILE(Vec2Methods, applyMatrix3);
  ZT_HOSTILE(Vec2Methods, angleTo);
  ZT_HOSTILE(Vec2Methods, angle);
  ZT_HOSTILE(Vec2Methods, clamp);
  ZT_HOSTILE(Vec2Methods, clampScalar);
  ZT_HOSTILE(Vec2Methods, clampLength);
  ZT_HOSTILE(Vec2Methods, ceil);
  ZT_HOSTILE(Vec2Methods, clone);
  ZT_HOSTILE(Vec2Methods, copy);
  ZT_HOSTILE(Vec2Methods, distanceTo);
  ZT_HOSTILE(Vec2Methods, distanceToSquared);
  ZT_HOSTILE(Vec2Methods, divide);
  ZT_HOSTILE(Vec2Methods, divideScalar);
  ZT_HOSTILE(Vec2Methods, dot);
  ZT_HOSTILE(Vec2Methods, cross);
  ZT_HOSTILE(Vec2Methods, equals);
  ZT_HOSTILE(Vec2Methods, equalsEpsilon);
  ZT_HOSTILE(Vec2Methods, floor);
  ZT_HOSTILE(Vec2Methods, fromArray);
  ZT_HOSTILE(Vec2Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec2Methods, frac);
  ZT_HOSTILE(Vec2Methods, isFinite);
  ZT_HOSTILE(Vec2Methods, length);
  ZT_HOSTILE(Vec2Methods, lengthSq);
  ZT_HOSTILE(Vec2Methods, lerp);
  ZT_HOSTILE(Vec2Methods, lerpVectors);
  ZT_HOSTILE(Vec2Methods, maxComponent);
  ZT_HOSTILE(Vec2Methods, max);
  ZT_HOSTILE(Vec2Methods, manhattanDistanceTo);
  ZT_HOSTILE(Vec2Methods, manhattanLength);
  ZT_HOSTILE(Vec2Methods, minComponent);
  ZT_HOSTILE(Vec2Methods, min);
  ZT_HOSTILE(Vec2Methods, multiply);
  ZT_HOSTILE(Vec2Methods, multiplyScalar);
  ZT_HOSTILE(Vec2Methods, negate);
  ZT_HOSTILE(Vec2Methods, normalize);
  ZT_HOSTILE(Vec2Methods, normalizeSafe);
  ZT_HOSTILE(Vec2Methods, projectOnVector);
  ZT_HOSTILE(Vec2Methods, random);
  ZT_HOSTILE(Vec2Methods, reflect);
  ZT_HOSTILE(Vec2Methods, refract);
  ZT_HOSTILE(Vec2Methods, round);
  ZT_HOSTILE(Vec2Methods, rotateAround);
  ZT_HOSTILE(Vec2Methods, roundToZero);
  ZT_HOSTILE(Vec2Methods, sub);
  ZT_HOSTILE(Vec2Methods, subScalar);
  ZT_HOSTILE(Vec2Methods, subVectors);
  ZT_HOSTILE(Vec2Methods, toArray);

  ZT_HOSTILE(Vec4Methods, construct);
  ZT_HOSTILE(Vec4Methods, zero);
  ZT_HOSTILE(Vec4Methods, one);
  ZT_HOSTILE(Vec4Methods, getX);
  ZT_HOSTILE(Vec4Methods, getY);
  ZT_HOSTILE(Vec4Methods, getZ);
  ZT_HOSTILE(Vec4Methods, getW);
  ZT_HOSTILE(Vec4Methods, setX);
  ZT_HOSTILE(Vec4Methods, setY);
  ZT_HOSTILE(Vec4Methods, setZ);
  ZT_HOSTILE(Vec4Methods, setW);
  ZT_HOSTILE(Vec4Methods, set);
  ZT_HOSTILE(Vec4Methods, setScalar);
  ZT_HOSTILE(Vec4Methods, setComponent);
  ZT_HOSTILE(Vec4Methods, getComponent);
  ZT_HOSTILE(Vec4Methods, setLength);
  ZT_HOSTILE(Vec4Methods, setFromMatrixPosition);
  ZT_HOSTILE(Vec4Methods, setAxisAngleFromQuaternion);
  ZT_HOSTILE(Vec4Methods, setAxisAngleFromRotationMatrix);
  ZT_HOSTILE(Vec4Methods, abs);
  ZT_HOSTILE(Vec4Methods, add);
  ZT_HOSTILE(Vec4Methods, addScalar);
  ZT_HOSTILE(Vec4Methods, addScaledVector);
  ZT_HOSTILE(Vec4Methods, addVectors);
  ZT_HOSTILE(Vec4Methods, applyMatrix4);
  ZT_HOSTILE(Vec4Methods, clamp);
  ZT_HOSTILE(Vec4Methods, clampScalar);
  ZT_HOSTILE(Vec4Methods, clampLength);
  ZT_HOSTILE(Vec4Methods, ceil);
  ZT_HOSTILE(Vec4Methods, clone);
  ZT_HOSTILE(Vec4Methods, copy);
  ZT_HOSTILE(Vec4Methods, distanceTo);
  ZT_HOSTILE(Vec4Methods, distanceToSquared);
  ZT_HOSTILE(Vec4Methods, divide);
  ZT_HOSTILE(Vec4Methods, divideScalar);
  ZT_HOSTILE(Vec4Methods, dot);
  ZT_HOSTILE(Vec4Methods, equals);
  ZT_HOSTILE(Vec4Methods, equalsEpsilon);
  ZT_HOSTILE(Vec4Methods, floor);
  ZT_HOSTILE(Vec4Methods, fromArray);
  ZT_HOSTILE(Vec4Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec4Methods, frac);
  ZT_HOSTILE(Vec4Methods, isFinite);
  ZT_HOSTILE(Vec4Methods, length);
  ZT_HOSTILE(Vec4Methods, lengthSq);
  ZT_HOSTILE(Vec4Methods, lerp);
  ZT_HOSTILE(Vec4Methods, lerpVectors);
  ZT_HOSTILE(Vec4Methods, maxComponent);
  ZT_HOSTILE(Vec4Methods, minComponent);
  ZT_HOSTILE(Vec4Methods, max);
  ZT_HOSTILE(Vec4Methods, min);
  ZT_HOSTILE(Vec4Methods, manhattanLength);
  ZT_HOSTILE(Vec4Methods, multiply);
  ZT_HOSTILE(Vec4Methods, multiplyScalar);
  ZT_HOSTILE(Vec4Methods, negate);
  ZT_HOSTILE(Vec4Methods, normalize);
  ZT_HOSTILE(Vec4Methods, normalizeSafe);
  ZT_HOSTILE(Vec4Methods, round);
  ZT_HOSTILE(Vec4Methods, random);
  ZT_HOSTILE(Vec4Methods, roundToZero);
  ZT_HOSTILE(Vec4Methods, sub);
  ZT_HOSTILE(Vec4Methods, subScalar);
  ZT_HOSTILE(Vec4Methods, subVectors);
  ZT_HOSTILE(Vec4Methods, toArray);
  ZT_HOSTILE(Vec4Methods, toVec3);

  // For these receivers the comparison takes in the order text as well as the angles, so a call
  // that replaces the order and then fails is caught.
  ZT_HOSTILE(EulerMethods, construct);
  ZT_HOSTILE(EulerMethods, getX);
  ZT_HOSTILE(EulerMethods, getY);
  ZT_HOSTILE(EulerMethods, getZ);
  ZT_HOSTILE(EulerMethods, getOrder);
  ZT_HOSTILE(EulerMethods, setX);
  ZT_HOSTILE(EulerMethods, setY);
  ZT_HOSTILE(EulerMethods, setZ);
  ZT_HOSTILE(EulerMethods, setOrder);
  ZT_HOSTILE(EulerMethods, set);
  ZT_HOSTILE(EulerMethods, clone);
  ZT_HOSTILE(EulerMethods, copy);
  ZT_HOSTILE(EulerMethods, equals);

  // The lines above come to 92, 67, 65 and 13 bodies, so this prints 237; a different number shows
  // that a line was added or lost.
  std::printf("%zu bodies, %zu calls\n", members_, calls_);
  // Calls past the tenth failure leave no message of their own, but they are still in these
  // totals.
  EXPECT_EQ(bad_texts_, 0u);
  EXPECT_EQ(changed_, 0u);
}

}  // namespace
}  // namespace zt::testing
