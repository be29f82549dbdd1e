// Copies a small graph of records into a compact region (with sharing, so a
// node reached twice is stored once), adds a value to the region, takes the
// region out as byte strings and imports it again, as another process would,
// then shows that damaged bytes are refused.
#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct Person {
  std::string name;
  int age;
  std::vector<std::shared_ptr<const Person>> friends;
};
KILN_COMPACT_RECORD(Person, name, age, friends);

namespace C = Kiln::Compact;
namespace S = Kiln::Compact::Serialized;

namespace {

struct Exported {
  S::SerializedCompact<Person> description;
  std::vector<std::string> bytes; // one string per block
};

Exported exportRegion(const C::Compact<Person> &c) {
  return S::withSerializedCompact(c, [](const S::SerializedCompact<Person> &s) {
    Exported e{s, {}};
    for (const auto &[address, size] : S::serializedCompactBlockList(s))
      e.bytes.emplace_back(static_cast<const char *>(address), size);
    return e;
  });
}

void show(const char *what, const C::Compact<Person> &c) {
  const C::Ref<Person> root = C::getCompact(c);
  const auto friends = root->get<&Person::friends>();
  std::printf("%s: %.*s, %d, %zu friends, first %.*s\n", what,
              static_cast<int>(root->get<&Person::name>().size()),
              root->get<&Person::name>().data(), root->get<&Person::age>(), friends.size(),
              static_cast<int>(friends[0]->get<&Person::name>().size()),
              friends[0]->get<&Person::name>().data());
}

} // namespace

int main() {
  const auto bob = std::make_shared<const Person>(Person{"Bob", 41, {}});
  const Person ann{"Ann", 37, {bob, bob}};

  const C::Compact<Person> plain = C::compact(ann);
  const C::Compact<Person> shared = C::compactWithSharing(ann);
  std::printf("bytes without sharing %llu, with sharing %llu\n",
              static_cast<unsigned long long>(C::compactSize(plain)),
              static_cast<unsigned long long>(C::compactSize(shared)));
  show("region", shared);

  const auto added = C::compactAdd(shared, std::string("a note"));
  std::printf("added \"%.*s\"; in the region: %s\n", static_cast<int>(C::getCompact(added)->size()),
              C::getCompact(added)->data(),
              C::inCompact(shared, C::getCompact(added)) ? "yes" : "no");

  Exported e = exportRegion(shared);
  if (const auto imported = S::importCompactByteStrings(e.description, e.bytes))
    show("imported", *imported);

  e.bytes[0][32] ^= 0x10; // damage the type of the block's first object
  std::printf("damaged bytes: %s\n",
              S::importCompactByteStrings(e.description, e.bytes) ? "imported" : "refused");
  return 0;
}
