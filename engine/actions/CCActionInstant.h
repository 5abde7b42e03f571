// The base of actions that act at once: duration 0, done after one step,
// which calls update(1). Starting one only records the target.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/CCAction.h"
#include "platform/foundation/Geometry.h"

namespace cb {

class CCActionInstant : public CCFiniteTimeAction {
  CB_OBJECT(CCActionInstant)
 public:
  static CCActionInstant* action();

  bool init() override;  // duration 0
  [[nodiscard]] CCActionInstant* copy() const override;
  bool isDone() const override { return true; }
  void step(float dt) override;
  void update(float time) override;
  // An autoreleased copy of the receiver.
  CCActionInstant* reverse() const override;
};

class CCNode;

// ---- visibility, flips, placement ------------------------------------------------

class CCShow : public CCActionInstant {
  CB_OBJECT(CCShow)
 public:
  static CCShow* action();
  [[nodiscard]] CCShow* copy() const override;
  void update(float time) override;
  // A CCHide.
  CCActionInstant* reverse() const override;
};

class CCHide : public CCActionInstant {
  CB_OBJECT(CCHide)
 public:
  static CCHide* action();
  [[nodiscard]] CCHide* copy() const override;
  void update(float time) override;
  // A CCShow.
  CCActionInstant* reverse() const override;
};

class CCToggleVisibility : public CCActionInstant {
  CB_OBJECT(CCToggleVisibility)
 public:
  static CCToggleVisibility* action();
  [[nodiscard]] CCToggleVisibility* copy() const override;
  void update(float time) override;
};

// Flips a target that can mirror its image (CCFlipProtocol).
class CCFlipX : public CCActionInstant {
  CB_OBJECT(CCFlipX)
 public:
  static CCFlipX* actionWithFlipX(bool flip);
  bool initWithFlipX(bool flip);
  [[nodiscard]] CCFlipX* copy() const override;
  void update(float time) override;
  // The opposite flip.
  CCFlipX* reverse() const override;

 private:
  bool flipX_ = false;
};

class CCFlipY : public CCActionInstant {
  CB_OBJECT(CCFlipY)
 public:
  static CCFlipY* actionWithFlipY(bool flip);
  bool initWithFlipY(bool flip);
  [[nodiscard]] CCFlipY* copy() const override;
  void update(float time) override;
  CCFlipY* reverse() const override;

 private:
  bool flipY_ = false;
};

class CCPlace : public CCActionInstant {
  CB_OBJECT(CCPlace)
 public:
  static CCPlace* actionWithPosition(const CGPoint& position);
  bool initWithPosition(const CGPoint& position);
  [[nodiscard]] CCPlace* copy() const override;
  void update(float time) override;

 private:
  CGPoint position_;
};

// ---- calls -------------------------------------------------------------------------
// Calls route update to execute, which may also be called directly. The
// callback object, the passed object and the blocks live as long as the
// action; a null callback object or selector calls nothing.

// Calls a method without arguments.
class CCCallFunc : public CCActionInstant {
  CB_OBJECT(CCCallFunc)
 public:
  static CCCallFunc* actionWithTarget(Object* target, SelVoid selector);
  bool initWithTarget(Object* target, SelVoid selector);

  Object* targetCallback() const { return targetCallback_.get(); }
  void setTargetCallback(Object* target) { targetCallback_ = target; }

  virtual void execute();
  void update(float time) override;
  [[nodiscard]] CCCallFunc* copy() const override;
  std::string description() const override;

 protected:
  virtual const char* selectorName() const { return selector_.name(); }
  // The node running the action, or nullptr.
  CCNode* runningNode() const;

  Ref<Object> targetCallback_;
  SelVoid selector_;
};

// Calls a method with the node that runs the action.
class CCCallFuncN : public CCCallFunc {
  CB_OBJECT(CCCallFuncN)
 public:
  using Selector = Sel<void(CCNode*)>;
  static CCCallFuncN* actionWithTarget(Object* target, Selector selector);
  bool initWithTarget(Object* target, Selector selector);

  void execute() override;
  [[nodiscard]] CCCallFuncN* copy() const override;

 protected:
  const char* selectorName() const override { return selectorN_.name(); }

 private:
  Selector selectorN_;
};

// Calls a method with the running node and a pointer it does not own.
class CCCallFuncND : public CCCallFuncN {
  CB_OBJECT(CCCallFuncND)
 public:
  using Method = Sel<void(CCNode*, void*)>;
  static CCCallFuncND* actionWithTarget(Object* target, Method selector, void* data);
  bool initWithTarget(Object* target, Method selector, void* data);

  Method callbackMethod() const { return callbackMethod_; }
  void setCallbackMethod(Method method) { callbackMethod_ = method; }

  void execute() override;
  [[nodiscard]] CCCallFuncND* copy() const override;

 protected:
  const char* selectorName() const override { return callbackMethod_.name(); }

 private:
  void* data_ = nullptr;
  Method callbackMethod_;
};

// Calls a method with a stored object.
class CCCallFuncO : public CCCallFunc {
  CB_OBJECT(CCCallFuncO)
 public:
  static CCCallFuncO* actionWithTarget(Object* target, SelObject selector, Object* object);
  bool initWithTarget(Object* target, SelObject selector, Object* object);

  Object* object() const { return object_.get(); }
  void setObject(Object* object) { object_ = object; }

  void execute() override;
  [[nodiscard]] CCCallFuncO* copy() const override;

 protected:
  const char* selectorName() const override { return selectorO_.name(); }

 private:
  SelObject selectorO_;
  Ref<Object> object_;
};

class CCCallBlock : public CCActionInstant {
  CB_OBJECT(CCCallBlock)
 public:
  using Block = std::function<void()>;
  static CCCallBlock* actionWithBlock(Block block);
  bool initWithBlock(Block block);

  virtual void execute();
  void update(float time) override;
  [[nodiscard]] CCCallBlock* copy() const override;

 private:
  Block block_;
};

// Calls a block with the node that runs the action.
class CCCallBlockN : public CCActionInstant {
  CB_OBJECT(CCCallBlockN)
 public:
  using Block = std::function<void(CCNode*)>;
  static CCCallBlockN* actionWithBlock(Block block);
  bool initWithBlock(Block block);

  virtual void execute();
  void update(float time) override;
  [[nodiscard]] CCCallBlockN* copy() const override;

 private:
  Block block_;
};

// Calls a block with a stored object.
class CCCallBlockO : public CCActionInstant {
  CB_OBJECT(CCCallBlockO)
 public:
  using Block = std::function<void(Object*)>;
  static CCCallBlockO* actionWithBlock(Block block, Object* object);
  bool initWithBlock(Block block, Object* object);

  Object* object() const { return object_.get(); }
  void setObject(Object* object) { object_ = object; }

  virtual void execute();
  void update(float time) override;
  [[nodiscard]] CCCallBlockO* copy() const override;

 private:
  Block block_;
  Ref<Object> object_;
};

}  // namespace cb
