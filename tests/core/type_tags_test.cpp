#include "core/type_tags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/boxes.h"
#include "core/function.h"
#include "core/script_object.h"

namespace zt {
namespace {

// A small hierarchy of plain tagged natives: Animal <- Dog <- Puppy, Animal <- Cat, and Quiet, which
// declares no name of its own and so repeats Animal's.
class Animal : public TaggedInherit<Animal, TaggedBase> {
 public:
  static constexpr const char* kTypeName = "Animal";
};
class Dog : public TaggedInherit<Dog, Animal> {
 public:
  static constexpr const char* kTypeName = "Dog";
};
class Puppy : public TaggedInherit<Puppy, Dog> {
 public:
  static constexpr const char* kTypeName = "Puppy";
};
class Cat : public TaggedInherit<Cat, Animal> {
 public:
  static constexpr const char* kTypeName = "Cat";
};
class Quiet : public TaggedInherit<Quiet, Animal> {};
class Quieter : public TaggedInherit<Quieter, Animal> {};

TEST(TypeTags, FixedIdsForValueKindClasses) {
  EXPECT_EQ(QXHeapDouble::GetTypeTag(), 1);
  EXPECT_EQ(QXInt64::GetTypeTag(), 7);
  EXPECT_STREQ(GetTypeTagRecord(1).name, "BoxedDouble");
  EXPECT_EQ(GetTypeTagRecord(7).depth, 1);
  EXPECT_GE(TaggedGC::GetTypeTag(), 16);  // dynamic ids start at 16
  EXPECT_EQ(GetTypeTagRecord(GCLeaf::GetTypeTag()).parent, &GetTypeTagRecord(TaggedGC::GetTypeTag()));
}

// A weak reference is a script object whose tag is a root of its own: not a kind of "Object".
TEST(TypeTags, WeakRefIsARootTag) {
  const TypeTagRecord& weak = GetTypeTagRecord(CWeakRef::GetTypeTag());
  EXPECT_STREQ(weak.name, "WeakRef");
  EXPECT_EQ(weak.depth, 1);
  EXPECT_EQ(weak.parent, &GetTypeTagRecord(0));
  EXPECT_FALSE(TypeTagMatches(CWeakRef::GetTypeTag(), QXObjectBase::GetTypeTag()));
  EXPECT_TRUE(TypeTagMatches(CScriptRef::GetTypeTag(), QXObjectBase::GetTypeTag()));
}

TEST(TypeTags, IsAWalksSeveralLevels) {
  const uint16_t animal = Animal::GetTypeTag(), dog = Dog::GetTypeTag(), puppy = Puppy::GetTypeTag(),
                 cat = Cat::GetTypeTag();
  EXPECT_EQ(GetTypeTagRecord(puppy).depth, 3);
  EXPECT_TRUE(TypeTagMatches(puppy, animal));
  EXPECT_TRUE(TypeTagMatches(puppy, dog));
  EXPECT_TRUE(TypeTagMatches(dog, dog));
  EXPECT_FALSE(TypeTagIsA(GetTypeTagRecord(dog), GetTypeTagRecord(dog)));
  EXPECT_FALSE(TypeTagMatches(dog, puppy));
  EXPECT_FALSE(TypeTagMatches(cat, dog));
  EXPECT_FALSE(TypeTagMatches(puppy, cat));  // Cat has no children: answered without a walk
}

TEST(TypeTags, ClassesWithoutANameRepeatTheirBasesButKeepTheirOwnIds) {
  EXPECT_NE(Quiet::GetTypeTag(), Quieter::GetTypeTag());
  EXPECT_STREQ(GetTypeTagRecord(Quiet::GetTypeTag()).name, "Animal");
  EXPECT_FALSE(TypeTagMatches(Quiet::GetTypeTag(), Quieter::GetTypeTag()));
  EXPECT_TRUE(TypeTagMatches(Quiet::GetTypeTag(), Animal::GetTypeTag()));
}

TEST(TypeTags, ObjectsCarryTheMostDerivedTagAfterTheTablePointer) {
  Puppy puppy;
  EXPECT_EQ(puppy.type_tag(), Puppy::GetTypeTag());
  EXPECT_EQ(TaggedBase::FromTypeTagField(puppy.type_tag_field()), &puppy);
  EXPECT_EQ(reinterpret_cast<const char*>(puppy.type_tag_field()) - reinterpret_cast<const char*>(&puppy),
            static_cast<ptrdiff_t>(sizeof(void*)));
}

// Runs in a child process so that the filled registry does not leak into the other tests.
TEST(TypeTagsDeathTest, RegistryRefusesTagsBeyondItsCapacity) {
  EXPECT_EXIT(
      {
        for (size_t i = 0; i < kMaxTypeTags; ++i) {
          try {
            RegisterRootTypeTag("Filler");
          } catch (const std::length_error& e) {
            const bool named = std::string(e.what()).find("type tag registry is full") != std::string::npos;
            const bool last_filled = std::string(GetTypeTagRecord(kMaxTypeTags - 1).name) == "Filler";
            std::exit(named && last_filled ? 0 : 2);
          }
        }
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zt
