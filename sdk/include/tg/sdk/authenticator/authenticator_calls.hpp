// The authenticator behind the Qorvi_Authenticator_* exports: users of
// applications enrolled from grabs, verified with the release of their
// secret and a learning update of their template, and the database kept in
// an authenticator file. Statuses as qorvi.h documents them.
#pragma once

#include <cstdint>

namespace tg::sdk {

int Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret, int secretLen);
int Authenticator_Verify(int userId, int appId, void* secretOut, int cap, int* secretLen);
int Authenticator_ChangeSecret(int userId, int appId, const void* newSecret, int newLen);
int Authenticator_DeleteUser(int userId, int appId);
int Authenticator_DeleteAll();
int Authenticator_IsSaveRequired(int* dirty);
int Authenticator_Save(const uint8_t* key, const char* path);
int Authenticator_Load(const uint8_t* key, const char* path, int* userCount);
int Authenticator_GetTrueRandom(uint8_t* out);

}  // namespace tg::sdk
