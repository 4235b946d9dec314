// The hostile-arguments walk: every Vec2, Vec3, Vec4 and Euler body fed hostile values: NaN, infinities,
// signed zeros, 1e300, index and stride 2^31 - 1, missing optionals, arrays that are short, null or hold text,
// order texts that are not orders, and objects of every maths class (with hostile components too) as receiver
// and as each argument. A call may return or raise one of the classes' own failures; it may not raise
// anything else, change its receiver when it fails, or trip the sanitizers. Each class's bodies are walked by
// a test file of their own, so that no one file's instantiations make the build's slowest compile.
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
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

class HostileArgumentsTest : public Maths3DTest {
 protected:
  void SetUp() override;

  // Keeps a way to put the object's components back as they are now.
  void Remember(QXObjectBase* object);

  template <class T, class F>
  QXObjectBase* MakeFilled(F fill) {
    typename T::Components c;
    for (size_t i = 0; i < c.size(); ++i) c[i] = fill(i);
    return Make<T>(c);
  }

  template <class T>
  std::vector<T> Values() {
    const double inf = std::numeric_limits<double>::infinity();
    if constexpr (std::is_same_v<T, double>) {
      return {1.5, std::nan(""), inf, -inf, 0.0, -0.0, 1e300, -1e300, 2147483647.0, 1e-9};
    } else if constexpr (std::is_same_v<T, int32_t>) {
      return {0, 1, 2, 3, 4, -1, 2147483647, std::numeric_limits<int32_t>::min()};
    } else if constexpr (std::is_same_v<T, QXObjectBase*>) {
      return objects_;
    } else if constexpr (std::is_same_v<T, QXArray*>) {
      return arrays_;
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return {"XYZ", "", "abc", "zyx", "XYZW", std::string_view("ZY\0", 3), "\xff\xfe\xfd"};
    } else if constexpr (std::is_same_v<T, OrderText>) {
      std::vector<T> out;
      for (std::string_view text : Values<std::string_view>()) out.emplace_back(text);
      return out;
    } else {
      // std::optional<U>: left out first, then every value.
      std::vector<T> out{std::nullopt};
      for (const auto& v : Values<typename T::value_type>()) out.push_back(v);
      return out;
    }
  }

  // Components of whichever maths record the object is, for the unchanged-on-failure check.
  static std::vector<uint32_t> Snapshot(QXObjectBase* object);

  // A body's arguments as indexes into the tables of their types' values; the receiver and the maths-object
  // arguments index objects_. Only the call itself is compiled for each body: the walk over the arguments and
  // the checks of each call are compiled once.
  static constexpr size_t kMostArguments = 8;
  using Picks = std::array<uint16_t, kMostArguments>;
  struct Shape;
  using Call = void (*)(const Shape& shape, const Picks& picks);
  struct Shape {
    size_t count = 0;
    bool receiver_first = false;                     // the first argument is the receiver (Self)
    std::array<bool, kMostArguments> object{};       // walked over every object instead of varied
    std::array<size_t, kMostArguments> value_count{};  // the size of the argument's table
    std::array<const void*, kMostArguments> table{};   // the argument's table (a std::vector of its type)
  };

  template <class T>
  static constexpr bool kObjectArgument = std::is_same_v<T, QXObjectBase*> || std::is_same_v<T, Self>;

  // The values an argument of the type takes: every object for a receiver or a maths object, else Values<T>.
  template <class T>
  [[gnu::noinline]] const std::vector<T>& Table() {
    std::shared_ptr<void>& slot = tables_[std::type_index(typeid(T))];
    if (!slot) {
      auto table = std::make_shared<std::vector<T>>();
      if constexpr (kObjectArgument<T>) {
        for (QXObjectBase* object : objects_) table->push_back(T{object});
      } else {
        *table = Values<T>();
      }
      slot = table;
    }
    return *static_cast<const std::vector<T>*>(slot.get());
  }

  template <auto Body, class... P, size_t... K>
  static void CallWith(const Shape& shape, const Picks& picks, std::index_sequence<K...>) {
    Body((*static_cast<const std::vector<P>*>(shape.table[K]))[picks[K]]...);
  }

  // One call: returns, or fails with an allowed text and leaves the receiver as it was.
  void Try(const char* member, QXObjectBase* receiver, const Shape& shape, Call call, const Picks& picks);

  // Every receiver and maths-object argument combination; for each, every other argument takes each of its
  // values in turn while the rest keep their first value.
  template <auto Body>
  void Run(const char* member) {
    [&]<class R, class... P>(R (*)(P...)) {
      static_assert(sizeof...(P) <= kMostArguments);
      Shape shape{.count = sizeof...(P),
                  .receiver_first = std::is_same_v<std::tuple_element_t<0, std::tuple<P..., void>>, Self>,
                  .object = {kObjectArgument<P>...},
                  .value_count = {Table<P>().size()...},
                  .table = {&Table<P>()...}};
      constexpr Call call = [](const Shape& shape, const Picks& picks) {
        CallWith<Body, P...>(shape, picks, std::index_sequence_for<P...>{});
      };
      Picks picks{};
      RunObjects(member, shape, call, picks, 0);
    }(Body);
    if (calls_ % 20000 < 200) ProcessDeferredInstanceDeletes();
  }

  void RunObjects(const char* member, const Shape& shape, Call call, Picks& picks, size_t i);

  void RunVaried(const char* member, const Shape& shape, Call call, const Picks& picks);

  // The walk's end: how many bodies and calls it made, and that no call failed otherwise than allowed.
  void ExpectEveryCallHeld();

  std::vector<QXObjectBase*> objects_;
  std::vector<QXArray*> arrays_;
  std::vector<std::function<void()>> restores_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> tables_;
  size_t calls_ = 0, bad_texts_ = 0, changed_ = 0, members_ = 0;
};

#define ZT_HOSTILE(Methods, name) (++members_, Run<Methods::name>(#Methods "." #name))

}  // namespace zt::testing
