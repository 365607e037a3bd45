// The checks a description record's own writer makes before it writes anything: names the
// reader takes back from their lines as they are, and finite numbers. A refused record
// posts the reason on the global list; its writer then fails the stream and writes nothing.
#pragma once

struct BaMDBody;
struct BaMDMaterial;
struct BaMDInclude;

bool BaMDCheckRecord(const BaMDBody& body);
// The material's name and numbers; its TEXTURE names are checked by the description writer.
bool BaMDCheckRecord(const BaMDMaterial& material);
bool BaMDCheckRecord(const BaMDInclude& include);
