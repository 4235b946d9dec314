// The bundled demo packed by ztpack, loaded through the archive loader and the OBJT reader: its objects'
// settings, the collision events between them, and a create event compiled from its scripts run on an
// instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.h"

namespace zt {
namespace {

class DemoGameTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    UseArchiveScripts();
  }
};

TEST_F(DemoGameTest, ObjectsEventsAndCreationRunFromTheArchive) {
  ASSERT_TRUE(WADLoader::TryLoadAll(std::vector<std::string>{DEMO_WAD}, ::testing::TempDir()));
  RunObjectPostLoadSteps();
  const auto object = [](const char* name) {
    return ValueToObjectResource(GetGlobalObject()->GetOwnValue(InternName(name)));
  };
  CObjectZT* game = object("obj_game");
  CObjectZT* player = object("obj_player");
  CObjectZT* orb = object("obj_orb");
  CObjectZT* wall = object("obj_wall");
  CObjectZT* door = object("obj_door");
  ASSERT_TRUE(game && player && orb && wall && door);
  EXPECT_TRUE(game->IsPersistent());
  EXPECT_TRUE(wall->GetCollisionSettings()->IsSolid());
  EXPECT_FALSE(wall->IsVisible());
  EXPECT_FALSE(orb->GetCollisionSettings()->IsSolid());

  // Collision events are keyed by the other object's index.
  EXPECT_TRUE(player->HasEvent(kEventCollision, orb->index(), false));
  EXPECT_TRUE(player->HasEvent(kEventCollision, door->index(), false));
  EXPECT_FALSE(player->HasEvent(kEventCollision, wall->index(), false));
  EXPECT_TRUE(orb->HasEvent(kEventCollision, wall->index(), false));

  // An orb's create event, compiled from the demo's scripts, starts it moving right and down (here the
  // motion variables are plain instance variables: this fixture registers no motion accessors).
  CInstance* i = room_.Create(orb);
  QXObjectBase* self = i->GetScriptObject();
  EXPECT_EQ(ValueToReal(self->Get(InternName("hspeed"))), 3.0);
  EXPECT_EQ(ValueToReal(self->Get(InternName("vspeed"))), 2.0);
}

}  // namespace
}  // namespace zt
