#pragma once

// Our desktop embedding: engines, their messengers, method channels and text channels.
//
// Host side:
//   nuv::Engine engine("main", {assetDirectory});
//   nuv::MethodChannel lifecycle("nuv_formation_editor/lifecycle", engine.messenger());
//   nuv::MethodChannel language("nuv_formation_editor/language", engine.messenger());
//   language.setMethodCallHandler([](const nuv::MethodCall& call, const nuv::MethodResult& result) {
//       if (call.method == "getLanguage") result.success("zh"); else result.notImplemented();
//   });
//   engine.run("main", nuv::appEntryPoints());   // channels above are in place before main runs
//   window->setCentralWidget(engine.view());
//   lifecycle.invokeMethod("prepareExit", nullptr, [](const nuv::ChannelReply& reply) {
//       if (reply.isTrue()) QCoreApplication::exit(0);
//   });
//
// Application side (inside an entry point, given an EngineStart):
//   nuv::MethodChannel language("nuv_formation_editor/language", start.messenger);
//   auto asking = language.call("getLanguage");   // named first: g++ 12 may destroy temporaries
//   nuv::ChannelReply reply = co_await std::move(asking);   // of a co_await expression twice
//
// Rules: every call and reply is a queued event delivered in the order sent, never inside the
// sending call; values are copied; a channel without a handler answers not-implemented; a handler
// answers exactly once through its MethodResult, and a result dropped unanswered answers the error
// "no_reply" (a call whose receiver is gone answers "closed").

#include "embedding/channel_reply.h"
#include "embedding/channel_value.h"
#include "embedding/engine.h"
#include "embedding/messenger.h"
#include "embedding/method_channel.h"
#include "embedding/text_channel.h"
