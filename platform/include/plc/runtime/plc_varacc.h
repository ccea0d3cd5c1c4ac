/* Symbol access of the PLC runtime: symbol interfaces (one per
 * application), nodes, types and values; and user management. Handles are
 * pointer-sized; all bits set is invalid. Every record here is ours. */
#ifndef PLC_RUNTIME_PLC_VARACC_H
#define PLC_RUNTIME_PLC_VARACC_H

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

/* Variable information: initialised for one user, released by
 * IecVarAccExitVarInfo. The caller owns the memory (88 bytes). */
typedef struct tagVariableInformationStruct3 {
  RTS_UI64 ulMagic;      /* set while initialised */
  RTS_UINTPTR hUser;     /* user handle of UserMgrLogin, 0 for none */
  RTS_HANDLE hNode;      /* node last resolved through it */
  RTS_HANDLE hSymItf;
  RTS_UI32 ulAccessRights;
  RTS_UI32 reserved0;
  RTS_UI64 reserved[6];
} tagVariableInformationStruct3;
typedef tagVariableInformationStruct3 PlcVarInfo;
#define PLC_VARINFO_SIZE 88

/* Runtime access rights (IecVarAccGetAccessRights2): bit 0 read, bit 1
 * write, bit 3 call. */
#define PLC_ACCESS_READ 0x1u
#define PLC_ACCESS_WRITE 0x2u
#define PLC_ACCESS_CALL 0x8u

/* Node flags, low 16 bits: 0x1 member, 0x2 input, 0x4 output, 0x8 in-out,
 * 0x10 method. Node types: a folder is 0x131C, everything else 0. */
#define PLC_NODE_TYPE_FOLDER 0x131Cu

typedef struct PlcArrayRange {
  RTS_I32 lower;
  RTS_I32 upper;
} PlcArrayRange;

typedef struct PlcEnumValue {
  const char* pszName;
  RTS_I64 value;
} PlcEnumValue;

/* Type description. For an enumeration typeClass is its integer base
 * class (IecVarAccGetTypeClassFromType answers 25). For a user type:
 * when phMembers is not null on entry, numMembers is that array's capacity;
 * the runtime fills it with the member node handles and sets numMembers to
 * the type's member count. */
typedef struct tagTypeDescAsUnion {
  RTS_I32 typeClass;
  RTS_UI32 pouClass;     /* 512 function block, 1024 method, 0 otherwise */
  RTS_SIZE size;         /* bytes in the memory image */
  RTS_SIZE size2;        /* the same */
  const char* pszName;
  union {
    struct {
      RTS_HANDLE hElementType;
      RTS_I32 dimensions;
      PlcArrayRange ranges[3];
    } array;
    struct {
      RTS_I32 baseTypeClass;
      RTS_UI16 numValues;
    } enumeration;
    struct {
      RTS_UI32 numMembers;
      RTS_HANDLE* phMembers;
    } userdef;
  } u;
} tagTypeDescAsUnion;
typedef tagTypeDescAsUnion PlcTypeDesc;

/* third: a user handle (UserMgrLogin), a node handle, or 0 for none. */
RTS_RESULT IecVarAccInitVarInfo2(PlcVarInfo* pVarInfo, RTS_SIZE size, RTS_UINTPTR handle);
RTS_RESULT IecVarAccExitVarInfo(PlcVarInfo* pVarInfo);

RTS_HANDLE IecVarAccGetFirstInterface(RTS_RESULT* pResult);
RTS_HANDLE IecVarAccGetNextInterface(RTS_HANDLE hPrev, RTS_RESULT* pResult);
RTS_RESULT IecVarAccGetApplicationName(RTS_HANDLE hSymItf, char* name, RTS_SIZE size);

/* path "App.GVL.x"; "App" alone is the application's root folder. */
RTS_HANDLE IecVarAccGetNode3(const char* path, RTS_HANDLE* phSymItf, PlcVarInfo* pVarInfo, RTS_RESULT* pResult);
/* First child; the invalid handle and ERR_FAILED when there is none. */
RTS_HANDLE IecVarAccBrowseDown3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult);
/* Next sibling; the invalid handle and ERR_FAILED at the end. */
RTS_HANDLE IecVarAccBrowseGetNext3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult);
char* IecVarAccGetNodeName(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
RTS_UI32 IecVarAccGetNodeFlags(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
RTS_UI32 IecVarAccGetNodeType(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
RTS_UI32 IecVarAccGetAccessRights2(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult);
RTS_UI16 IecVarAccGetNumOfAttributes(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
/* Attribute text "name:=value"; a comment is the attribute
 * "''NORMAL__COMMENT". */
char* IecVarAccGetAttributeByIndex(RTS_HANDLE hSymItf, RTS_HANDLE hNode, int index, RTS_RESULT* pResult);
RTS_SIZE IecVarAccGetSize(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
RTS_SIZE IecVarAccGetNativeSize(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult);
/* Offset in the parent: a member's offset in its structure, a symbol's
 * offset in its memory area. */
RTS_SIZE IecVarAccGetClientOffset(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
void* IecVarAccGetAddress3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult);

RTS_HANDLE IecVarAccGetTypeNode3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult);
RTS_HANDLE IecVarAccGetTypeNode(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult);
RTS_RESULT IecVarAccGetTypeDesc(RTS_HANDLE hSymItf, RTS_HANDLE hType, PlcTypeDesc* pTypeDesc);
RTS_I32 IecVarAccGetTypeClassFromType(RTS_HANDLE hSymItf, RTS_HANDLE hType, int flags, RTS_RESULT* pResult);
/* Basic types answer their IEC name; unnamed types ERR_NOT_SUPPORTED. */
char* IecVarAccGetTypeName(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult);
RTS_UI32 IecVarAccGetPOUClass(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult);
PlcEnumValue* IecVarAccGetEnumValues(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_I16* pCount, RTS_RESULT* pResult);
int IecVarAccIsDerivedType(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult);
RTS_HANDLE IecVarAccGetDerivedBaseType(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult);
RTS_UI32 IecVarAccGetNumOfTypes(RTS_HANDLE hSymItf, RTS_RESULT* pResult);
RTS_HANDLE IecVarAccGetTypeNodeByIndex(RTS_HANDLE hSymItf, RTS_UI32 index, RTS_RESULT* pResult);
RTS_UI16 IecVarAccGetNumOfTypeAttributes(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult);
char* IecVarAccGetTypeAttributeByIndex(RTS_HANDLE hSymItf, RTS_HANDLE hType, int index, RTS_RESULT* pResult);

/* The whole image of a node moves in one call; the user of the variable
 * information needs read (get) or write (set) rights. The result comes
 * through pResult and as the return value. */
RTS_RESULT IecVarAccGetValue3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, void* buffer, RTS_SIZE size, RTS_RESULT* pResult);
RTS_RESULT IecVarAccSetValue3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, const void* buffer, RTS_SIZE size, RTS_RESULT* pResult);
/* Runs a method node's external on the parameter buffer (call right). */
RTS_RESULT IecVarAccExecuteCall(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, void* buffer, RTS_SIZE size);

/* ---- User management. */

/* Credentials handed to a user database's authenticate: type 1 is a
 * password. */
typedef struct PlcUserCredentials {
  RTS_UI32 ulType;
  RTS_UI32 reserved;
  const char* pszPassword;
} PlcUserCredentials;

/* The user-database part of a component's interface object. The first
 * argument of every function is the database handle (pSelf). */
typedef struct PlcUserDbItf {
  void* pSelf;
  RTS_RESULT (*pfUserDBAuthenticate)(RTS_HANDLE hDb, const char* user, PlcUserCredentials* pCredentials, RTS_UI32* pWord);
  char* (*pfUserDBGetFirstUser)(RTS_HANDLE hDb, RTS_HANDLE* phIter, RTS_UI32* pWord, RTS_RESULT* pResult);
  char* (*pfUserDBGetNextUser)(RTS_HANDLE hDb, RTS_HANDLE* phIter, RTS_UI32* pWord, RTS_RESULT* pResult);
} PlcUserDbItf;

typedef struct PlcUserGroupsDbItf {
  void* pSelf;
  RTS_HANDLE (*pfUserGroupsDBGetGroup)(RTS_HANDLE hDb, const char* name, RTS_RESULT* pResult);
  RTS_HANDLE (*pfUserGroupsDBGetFirstGroup)(RTS_HANDLE hDb, RTS_RESULT* pResult);
  RTS_HANDLE (*pfUserGroupsDBGetNextGroup)(RTS_HANDLE hDb, RTS_HANDLE hGroup, RTS_RESULT* pResult);
  char* (*pfUserGroupsDBGetName)(RTS_HANDLE hDb, RTS_HANDLE hGroup, RTS_RESULT* pResult);
  RTS_RESULT (*pfUserGroupsDBGetProperty)(RTS_HANDLE hDb, RTS_HANDLE hGroup, RTS_UI32* pProperty);
  RTS_RESULT (*pfUserGroupsDBGroupHasUser)(RTS_HANDLE hDb, RTS_HANDLE hGroup, const char* user);
  char* (*pfUserGroupsDBGetFirstUser)(RTS_HANDLE hDb, RTS_HANDLE hGroup, RTS_HANDLE* phUser, RTS_RESULT* pResult);
  char* (*pfUserGroupsDBGetNextUser)(RTS_HANDLE hDb, RTS_HANDLE hGroup, RTS_HANDLE* phUser, RTS_RESULT* pResult);
} PlcUserGroupsDbItf;

RTS_RESULT UserMgrRegisterUserDB(PlcUserDbItf* pItf, RTS_UI32 flags);
RTS_RESULT UserMgrUnregisterUserDB(PlcUserDbItf* pItf);
RTS_RESULT UserMgrRegisterUserGroupsDB(PlcUserGroupsDbItf* pItf);
RTS_RESULT UserMgrUnregisterUserGroupsDB(PlcUserGroupsDbItf* pItf);
/* Authenticates through the registered user database; a session handle
 * above 0 on success, 0 on failure. */
RTS_UINTPTR UserMgrLogin(const char* user, const char* password, RTS_RESULT* pResult);
RTS_RESULT UserMgrLogout(RTS_UINTPTR hUser);

/* Object rights by group handle of the group database. Stored to the
 * rights file "usermgr.rights" in the file root. */
RTS_HANDLE UserMgrObjectOpen(const char* objectName, RTS_RESULT* pResult);
RTS_RESULT UserMgrObjectAddGroup(RTS_HANDLE hObject, RTS_HANDLE hGroup);
RTS_RESULT UserMgrObjectGetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32* pRights, RTS_UI32* pDeniedRights);
RTS_RESULT UserMgrObjectSetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 rights);
RTS_RESULT UserMgrObjectSetGroupDeniedRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 deniedRights);
RTS_RESULT UserMgrRightsStore(void);
RTS_RESULT UserMgrRightsLoad(void);

PLC_EXTERN_C_END

#if defined(__cplusplus)
static_assert(sizeof(tagVariableInformationStruct3) == PLC_VARINFO_SIZE, "variable information is 88 bytes");
#else
_Static_assert(sizeof(tagVariableInformationStruct3) == PLC_VARINFO_SIZE, "variable information is 88 bytes");
#endif

#endif
