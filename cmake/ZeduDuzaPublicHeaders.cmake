# The public API: the headers an outside agent includes, each as <zeduduza/DIR/File.h>. Only
# these are installed (under include/zeduduza/), and only these are in the build tree's
# include/zeduduza/, so a public header that includes anything else fails in the build already.
# To make a header public: add its path here, and include the other public headers from it as
# <zeduduza/DIR/File.h> (in-tree code keeps including it as "DIR/File.h").
set(ZDZ_PUBLIC_HEADERS
  ZeduDuza/app/Backups.h
  ZeduDuza/app/BaseApp.h
  ZeduDuza/app/Losses.h
  ZeduDuza/app/Report.h
  ZeduDuza/db/SyncEngine.h
  ZeduDuza/db/SyncState.h
  ZeduDuza/db/Tables.h
  ZeduDuza/db/Views.h
  ZeduDuza/messages/MessagesSession.h
  ZeduDuza/messages/MessagesWorkflows.h
  ZeduDuza/messages/SmsItem.h
  ZeduDuza/organiser/OrgCodes.h
  ZeduDuza/organiser/OrgItem.h
  ZeduDuza/organiser/OrganiserSession.h
  ZeduDuza/organiser/OrganiserSync.h
  ZeduDuza/organiser/OrganiserWorkflows.h
  ZeduDuza/phonebook/PboItem.h
  ZeduDuza/phonebook/PhonebookSession.h
  ZeduDuza/phonebook/PhonebookSync.h
  ZeduDuza/phonebook/PhonebookWorkflows.h
  ZeduDuza/platform/NClientDll.h
  ZeduDuza/platform/VLComn.h
  ZeduDuza/platform/VLLib.h
  ZeduDuza/record/AppState.h
  ZeduDuza/record/EntryId.h
  ZeduDuza/record/Enums.h
  ZeduDuza/record/Limits.h
  ZeduDuza/record/Outcome.h
  ZeduDuza/record/ReadOutcome.h
  components/conmgr/include/conmgr/Transport.h
  components/framework/include/framework/Application.h
  components/framework/include/framework/CArray.h
  components/framework/include/framework/COleDateTime.h
  components/framework/include/framework/CString.h
  components/framework/include/framework/Types.h
  components/framework/include/framework/Window.h
  components/registry/include/registry/Registry.h
  components/rowset/include/rowset/Columns.h
  components/rowset/include/rowset/Database.h
  components/rowset/include/rowset/Rowset.h
  components/rowset/include/rowset/Transaction.h
  components/rowset/include/rowset/Types.h
  components/vllib/include/vllib/VLLib.h
)

# The build tree's include/zeduduza/DIR/File.h, a link to each, made afresh at every configure
# so a header taken off the list is gone from it too. Every target of the library has it on its
# include path.
set(ZDZ_BUILD_INCLUDE ${PROJECT_BINARY_DIR}/include)
file(REMOVE_RECURSE ${ZDZ_BUILD_INCLUDE}/zeduduza)
set(ZDZ_PUBLIC_HEADER_NAMES "")
foreach(header IN LISTS ZDZ_PUBLIC_HEADERS)
  get_filename_component(file ${header} NAME)
  get_filename_component(dir ${header} DIRECTORY)
  get_filename_component(dir ${dir} NAME)
  file(MAKE_DIRECTORY ${ZDZ_BUILD_INCLUDE}/zeduduza/${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${ZDZ_BUILD_INCLUDE}/zeduduza/${dir}/${file} SYMBOLIC)
  list(APPEND ZDZ_PUBLIC_HEADER_NAMES ${dir}/${file})
endforeach()
