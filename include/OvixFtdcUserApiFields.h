// The field records of the protocol, each written down once. Every entry gives
// the record's name (CFTDOvix<name>Field), its field id, its size in bytes as
// laid out in memory, its description (GBK text) and its members in order:
// OVIX_TEXT(member, n) is a char array of n bytes holding NUL-terminated text,
// OVIX_CHAR a single character, OVIX_INT a 32-bit int, OVIX_DOUBLE a double.
// Each record and member carries an English line; the named values of the
// code characters (OVIX_DIRECTION_*, ...) are in OvixFtdcUserApiCodes.h.
// This file is meant to be included with the OVIX_ macros defined, and has no
// include guard on purpose: OvixFtdcUserApiStruct.h expands it into the
// record structures, the library expands it into the field descriptors.

// Natural alignment, whatever packing the application compiles with.
#pragma pack(push, 8)

// 系统用户登录请求 (user login request)
OVIX_FIELD_BEGIN(ReqUserLogin, 0x3001, 248, "\xCF\xB5\xCD\xB3\xD3\xC3\xBB\xA7\xB5\xC7\xC2\xBC\xC7\xEB\xC7\xF3")
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(Password, 41) // password (logs show ***)
    OVIX_TEXT(UserProductInfo, 41) // the application's product name
    OVIX_TEXT(InterfaceProductInfo, 41) // interface product (the library fills it at login)
    OVIX_TEXT(ProtocolInfo, 41) // protocol information
    OVIX_TEXT(IPAddress, 21) // IP address of the client
    OVIX_TEXT(MacAddress, 21) // MAC address of the client
    OVIX_INT(DataCenterID) // data centre number
OVIX_FIELD_END

// 响应信息 (response information: error number and text)
OVIX_FIELD_BEGIN(RspInfo, 0x3001, 88, "\xCF\xEC\xD3\xA6\xD0\xC5\xCF\xA2")
    OVIX_INT(ErrorID) // error number, 0 for success
    OVIX_TEXT(ErrorMsg, 81) // error text
OVIX_FIELD_END

// 系统用户登录应答 (user login response)
OVIX_FIELD_BEGIN(RspUserLogin, 0x3002, 140, "\xCF\xB5\xCD\xB3\xD3\xC3\xBB\xA7\xB5\xC7\xC2\xBC\xD3\xA6\xB4\xF0")
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(LoginTime, 9) // login time (HH:MM:SS)
    OVIX_TEXT(MaxOrderLocalID, 21) // largest local order number used so far
    OVIX_TEXT(TradingSystemName, 61) // name of the trading system
    OVIX_INT(DataCenterID) // data centre number
    OVIX_INT(PrivateFlowSize) // packages on the private topic at login
    OVIX_INT(UserFlowSize) // packages on the user topic at login
OVIX_FIELD_END

// 用户登出请求 (user logout request)
OVIX_FIELD_BEGIN(ReqUserLogout, 0x3003, 27, "\xD3\xC3\xBB\xA7\xB5\xC7\xB3\xF6\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
OVIX_FIELD_END

// 用户登出请求 (user logout response)
OVIX_FIELD_BEGIN(RspUserLogout, 0x3003, 27, "\xD3\xC3\xBB\xA7\xB5\xC7\xB3\xF6\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
OVIX_FIELD_END

// 强制用户退出 (forced user exit)
OVIX_FIELD_BEGIN(ForceUserExit, 0x3005, 27, "\xC7\xBF\xD6\xC6\xD3\xC3\xBB\xA7\xCD\xCB\xB3\xF6")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
OVIX_FIELD_END

// 用户口令修改 (user password change)
OVIX_FIELD_BEGIN(UserPasswordUpdate, 0x3006, 109, "\xD3\xC3\xBB\xA7\xBF\xDA\xC1\xEE\xD0\xDE\xB8\xC4")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(OldPassword, 41) // old password (logs show ***)
    OVIX_TEXT(NewPassword, 41) // new password (logs show ***)
OVIX_FIELD_END

// 输入报单 (order insertion)
OVIX_FIELD_BEGIN(InputOrder, 0x3007, 280, "\xCA\xE4\xC8\xEB\xB1\xA8\xB5\xA5")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(OrderSysID, 31) // order number the front gave
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(UserOrderLocalID, 21) // the application's number of the order
    OVIX_CHAR(OrderPriceType) // market or limit (OVIX_PRICE_*)
    OVIX_CHAR(Direction) // buy or sell (OVIX_DIRECTION_*); long or short for positions (OVIX_POSITION_*)
    OVIX_CHAR(OffsetFlag) // open or close (OVIX_OFFSET_*)
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_DOUBLE(LimitPrice) // limit price
    OVIX_INT(Volume) // volume
    OVIX_CHAR(TimeCondition) // how long the order lives (OVIX_TIME_*)
    OVIX_TEXT(GTDDate, 9) // date a good-till-date order ends (YYYYMMDD)
    OVIX_CHAR(VolumeCondition) // how much must trade (OVIX_VOLUME_*)
    OVIX_INT(MinVolume) // smallest volume to trade (with OVIX_VOLUME_MIN)
    OVIX_DOUBLE(StopPrice) // stop price
    OVIX_CHAR(ForceCloseReason) // reason of a forced close
    OVIX_INT(IsAutoSuspend) // automatic suspension, as the front defines it
    OVIX_TEXT(BusinessUnit, 21) // business unit, free for the application
    OVIX_TEXT(UserCustom, 65) // free text for the application
OVIX_FIELD_END

// 报单操作 (order action (cancel or modify))
OVIX_FIELD_BEGIN(OrderAction, 0x3008, 152, "\xB1\xA8\xB5\xA5\xB2\xD9\xD7\xF7")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(OrderSysID, 31) // order number the front gave
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(UserOrderActionLocalID, 21) // the application's number of the order action
    OVIX_TEXT(UserOrderLocalID, 21) // the application's number of the order
    OVIX_CHAR(ActionFlag) // what the action does (OVIX_ACTION_*)
    OVIX_DOUBLE(LimitPrice) // limit price
    OVIX_INT(VolumeChange) // volume added to the rest (order modification)
OVIX_FIELD_END

// 内存表导出 (memory table export)
OVIX_FIELD_BEGIN(MemDb, 0x3009, 61, "\xC4\xDA\xB4\xE6\xB1\xED\xB5\xBC\xB3\xF6")
    OVIX_TEXT(MemTableName, 61) // memory table name
OVIX_FIELD_END

// 报单查询 (order query)
OVIX_FIELD_BEGIN(QryOrder, 0x300A, 119, "\xB1\xA8\xB5\xA5\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(OrderSysID, 31) // order number the front gave
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 成交查询 (trade query)
OVIX_FIELD_BEGIN(QryTrade, 0x300B, 109, "\xB3\xC9\xBD\xBB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(TradeID, 21) // trade number
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 合约查询 (instrument query)
OVIX_FIELD_BEGIN(QryInstrument, 0x300C, 55, "\xBA\xCF\xD4\xBC\xB2\xE9\xD1\xAF")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ProductID, 13) // product
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 合约查询应答 (instrument query response)
OVIX_FIELD_BEGIN(RspInstrument, 0x300D, 320, "\xBA\xCF\xD4\xBC\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ProductID, 13) // product
    OVIX_TEXT(ProductName, 41) // product name
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(InstrumentName, 21) // instrument name
    OVIX_INT(DeliveryYear) // delivery year
    OVIX_INT(DeliveryMonth) // delivery month
    OVIX_INT(MaxLimitOrderVolume) // largest limit order volume
    OVIX_INT(MinLimitOrderVolume) // smallest limit order volume
    OVIX_INT(MaxMarketOrderVolume) // largest market order volume
    OVIX_INT(MinMarketOrderVolume) // smallest market order volume
    OVIX_INT(VolumeMultiple) // contract multiplier
    OVIX_DOUBLE(PriceTick) // price tick
    OVIX_CHAR(Currency) // currency
    OVIX_INT(LongPosLimit) // long position limit
    OVIX_INT(ShortPosLimit) // short position limit
    OVIX_DOUBLE(LowerLimitPrice) // lower price limit
    OVIX_DOUBLE(UpperLimitPrice) // upper price limit
    OVIX_DOUBLE(PreSettlementPrice) // previous settlement price
    OVIX_CHAR(InstrumentStatus) // trading status (OVIX_INSTRUMENT_*)
    OVIX_TEXT(CreateDate, 9) // date the instrument was created (YYYYMMDD)
    OVIX_TEXT(OpenDate, 9) // first trading date (YYYYMMDD)
    OVIX_TEXT(ExpireDate, 9) // expiry date (YYYYMMDD)
    OVIX_TEXT(StartDelivDate, 9) // first delivery date (YYYYMMDD)
    OVIX_TEXT(EndDelivDate, 9) // last delivery date (YYYYMMDD)
    OVIX_DOUBLE(BasisPrice) // basis price
    OVIX_INT(IsTrading) // 1: trading
    OVIX_TEXT(UnderlyingInstrID, 31) // underlying instrument
    OVIX_INT(UnderlyingMultiple) // underlying multiple
    OVIX_CHAR(PositionType) // position type
    OVIX_DOUBLE(StrikePrice) // strike price
    OVIX_CHAR(OptionsType) // option type
OVIX_FIELD_END

// 合约状态 (instrument status)
OVIX_FIELD_BEGIN(InstrumentStatus, 0x300E, 320, "\xBA\xCF\xD4\xBC\xD7\xB4\xCC\xAC")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ProductID, 13) // product
    OVIX_TEXT(ProductName, 41) // product name
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(InstrumentName, 21) // instrument name
    OVIX_INT(DeliveryYear) // delivery year
    OVIX_INT(DeliveryMonth) // delivery month
    OVIX_INT(MaxLimitOrderVolume) // largest limit order volume
    OVIX_INT(MinLimitOrderVolume) // smallest limit order volume
    OVIX_INT(MaxMarketOrderVolume) // largest market order volume
    OVIX_INT(MinMarketOrderVolume) // smallest market order volume
    OVIX_INT(VolumeMultiple) // contract multiplier
    OVIX_DOUBLE(PriceTick) // price tick
    OVIX_CHAR(Currency) // currency
    OVIX_INT(LongPosLimit) // long position limit
    OVIX_INT(ShortPosLimit) // short position limit
    OVIX_DOUBLE(LowerLimitPrice) // lower price limit
    OVIX_DOUBLE(UpperLimitPrice) // upper price limit
    OVIX_DOUBLE(PreSettlementPrice) // previous settlement price
    OVIX_CHAR(InstrumentStatus) // trading status (OVIX_INSTRUMENT_*)
    OVIX_TEXT(CreateDate, 9) // date the instrument was created (YYYYMMDD)
    OVIX_TEXT(OpenDate, 9) // first trading date (YYYYMMDD)
    OVIX_TEXT(ExpireDate, 9) // expiry date (YYYYMMDD)
    OVIX_TEXT(StartDelivDate, 9) // first delivery date (YYYYMMDD)
    OVIX_TEXT(EndDelivDate, 9) // last delivery date (YYYYMMDD)
    OVIX_DOUBLE(BasisPrice) // basis price
    OVIX_INT(IsTrading) // 1: trading
    OVIX_TEXT(UnderlyingInstrID, 31) // underlying instrument
    OVIX_INT(UnderlyingMultiple) // underlying multiple
    OVIX_CHAR(PositionType) // position type
    OVIX_DOUBLE(StrikePrice) // strike price
    OVIX_CHAR(OptionsType) // option type
OVIX_FIELD_END

// 投资者资金查询 (investor funds query)
OVIX_FIELD_BEGIN(QryInvestorAccount, 0x300F, 46, "\xCD\xB6\xD7\xCA\xD5\xDF\xD7\xCA\xBD\xF0\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
OVIX_FIELD_END

// 投资者资金应答 (investor funds response)
OVIX_FIELD_BEGIN(RspInvestorAccount, 0x3010, 208, "\xCD\xB6\xD7\xCA\xD5\xDF\xD7\xCA\xBD\xF0\xD3\xA6\xB4\xF0")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(AccountID, 13) // funds account
    OVIX_DOUBLE(PreBalance) // balance at the start of the day
    OVIX_DOUBLE(Deposit) // deposits of the day
    OVIX_DOUBLE(Withdraw) // withdrawals of the day
    OVIX_DOUBLE(FrozenMargin) // margin frozen by open orders
    OVIX_DOUBLE(FrozenFee) // fees frozen
    OVIX_DOUBLE(FrozenPremium) // premium frozen
    OVIX_DOUBLE(Fee) // fees
    OVIX_DOUBLE(CloseProfit) // profit of closed positions
    OVIX_DOUBLE(PositionProfit) // position profit
    OVIX_DOUBLE(Available) // funds available
    OVIX_DOUBLE(LongFrozenMargin) // long margin frozen
    OVIX_DOUBLE(ShortFrozenMargin) // short margin frozen
    OVIX_DOUBLE(LongMargin) // long margin
    OVIX_DOUBLE(ShortMargin) // short margin
    OVIX_DOUBLE(ReleaseMargin) // margin released
    OVIX_DOUBLE(DynamicRights) // equity at current prices
    OVIX_DOUBLE(TodayInOut) // money in and out today
    OVIX_DOUBLE(Margin) // margin
    OVIX_DOUBLE(Premium) // premium
    OVIX_DOUBLE(Risk) // risk degree
OVIX_FIELD_END

// 可用投资者查询 (query of the investors a user may trade for)
OVIX_FIELD_BEGIN(QryUserInvestor, 0x3011, 27, "\xBF\xC9\xD3\xC3\xCD\xB6\xD7\xCA\xD5\xDF\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
OVIX_FIELD_END

// 可用投资者 (an investor the user may trade for)
OVIX_FIELD_BEGIN(RspUserInvestor, 0x3012, 46, "\xBF\xC9\xD3\xC3\xCD\xB6\xD7\xCA\xD5\xDF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
OVIX_FIELD_END

// 交易编码查询 (trading code query)
OVIX_FIELD_BEGIN(QryTradingCode, 0x3013, 57, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ExchangeID, 11) // exchange
OVIX_FIELD_END

// 交易编码查询 (trading code query response)
OVIX_FIELD_BEGIN(RspTradingCode, 0x3014, 62, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_CHAR(ClientRight) // what the trading code may do (OVIX_CLIENT_RIGHT_*)
    OVIX_CHAR(IsActive) // active or not (OVIX_ACTIVE_*)
OVIX_FIELD_END

// 交易所查询请求 (exchange query)
OVIX_FIELD_BEGIN(QryExchange, 0x3015, 11, "\xBD\xBB\xD2\xD7\xCB\xF9\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(ExchangeID, 11) // exchange
OVIX_FIELD_END

// 交易所查询应答 (exchange query response)
OVIX_FIELD_BEGIN(RspExchange, 0x3016, 42, "\xBD\xBB\xD2\xD7\xCB\xF9\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ExchangeName, 31) // exchange name
OVIX_FIELD_END

// 投资者持仓查询请求 (investor position query)
OVIX_FIELD_BEGIN(QryInvestorPosition, 0x3017, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 投资者持仓查询应答 (investor position query response)
OVIX_FIELD_BEGIN(RspInvestorPosition, 0x3018, 200, "\xCD\xB6\xD7\xCA\xD5\xDF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_CHAR(Direction) // buy or sell (OVIX_DIRECTION_*); long or short for positions (OVIX_POSITION_*)
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_DOUBLE(UsedMargin) // margin in use
    OVIX_INT(Position) // position
    OVIX_DOUBLE(PositionCost) // position cost
    OVIX_INT(YdPosition) // position held from earlier days
    OVIX_DOUBLE(YdPositionCost) // cost of the earlier days' position
    OVIX_DOUBLE(FrozenMargin) // margin frozen by open orders
    OVIX_INT(FrozenPosition) // position frozen
    OVIX_INT(FrozenClosing) // volume frozen by closing orders
    OVIX_DOUBLE(FrozenPremium) // premium frozen
    OVIX_TEXT(LastTradeID, 21) // last trade number
    OVIX_TEXT(LastOrderLocalID, 13) // last local order number
    OVIX_TEXT(Currency, 4) // currency
OVIX_FIELD_END

// 合规参数查询请求 (compliance parameter query)
OVIX_FIELD_BEGIN(QryComplianceParam, 0x3019, 57, "\xBA\xCF\xB9\xE6\xB2\xCE\xCA\xFD\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ExchangeID, 11) // exchange
OVIX_FIELD_END

// 合规参数查询应答 (compliance parameter query response)
OVIX_FIELD_BEGIN(RspComplianceParam, 0x301A, 80, "\xBA\xCF\xB9\xE6\xB2\xCE\xCA\xFD\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_INT(DailyMaxOrder) // most orders a day
    OVIX_INT(DailyMaxOrderAction) // most order actions a day
    OVIX_INT(DailyMaxErrorOrder) // most refused orders a day
    OVIX_INT(DailyMaxOrderVolume) // most order volume a day
    OVIX_INT(DailyMaxOrderActionVolume) // most volume changed by actions a day
OVIX_FIELD_END

// 用户查询 (user query)
OVIX_FIELD_BEGIN(QryUser, 0x301B, 32, "\xD3\xC3\xBB\xA7\xB2\xE9\xD1\xAF")
    OVIX_TEXT(StartUserID, 16) // first user of the range
    OVIX_TEXT(EndUserID, 16) // last user of the range
OVIX_FIELD_END

// 用户 (user)
OVIX_FIELD_BEGIN(User, 0x301C, 181, "\xD3\xC3\xBB\xA7")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(Password, 41) // password (logs show ***)
    OVIX_CHAR(IsActive) // active or not (OVIX_ACTIVE_*)
    OVIX_TEXT(UserName, 31) // user name
    OVIX_CHAR(UserType) // user type
    OVIX_TEXT(Department, 41) // department
    OVIX_TEXT(GrantFuncSet, 5) // functions granted
    OVIX_TEXT(SetUserID, 16) // user who set it
    OVIX_TEXT(CommandDate, 9) // date of the command (YYYYMMDD)
    OVIX_TEXT(CommandTime, 9) // time of the command (HH:MM:SS)
OVIX_FIELD_END

// 投资者手续费率查询 (investor fee rate query)
OVIX_FIELD_BEGIN(QryInvestorFee, 0x301D, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xCA\xD6\xD0\xF8\xB7\xD1\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 投资者手续费率 (investor fee rate)
OVIX_FIELD_BEGIN(InvestorFee, 0x301E, 136, "\xCD\xB6\xD7\xCA\xD5\xDF\xCA\xD6\xD0\xF8\xB7\xD1\xC2\xCA")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(ProductID, 13) // product
    OVIX_DOUBLE(OpenFeeRate) // opening fee rate
    OVIX_DOUBLE(OpenFeeAmt) // opening fee per lot
    OVIX_DOUBLE(OffsetFeeRate) // closing fee rate
    OVIX_DOUBLE(OffsetFeeAmt) // closing fee per lot
    OVIX_DOUBLE(OTFeeRate) // fee rate of other trades
    OVIX_DOUBLE(OTFeeAmt) // fee per lot of other trades
OVIX_FIELD_END

// 投资者保证金率查询 (investor margin rate query)
OVIX_FIELD_BEGIN(QryInvestorMargin, 0x301F, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xB1\xA3\xD6\xA4\xBD\xF0\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 投资者保证金率 (investor margin rate)
OVIX_FIELD_BEGIN(InvestorMargin, 0x3020, 120, "\xCD\xB6\xD7\xCA\xD5\xDF\xB1\xA3\xD6\xA4\xBD\xF0\xC2\xCA")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(ProductID, 13) // product
    OVIX_DOUBLE(LongMarginRate) // long margin rate
    OVIX_DOUBLE(LongMarginAmt) // long margin per lot
    OVIX_DOUBLE(ShortMarginRate) // short margin rate
    OVIX_DOUBLE(ShortMarginAmt) // short margin per lot
OVIX_FIELD_END

// 交叉外汇汇率查询 (cross exchange rate query)
OVIX_FIELD_BEGIN(QryExchangeRate, 0x3021, 24, "\xBD\xBB\xB2\xE6\xCD\xE2\xBB\xE3\xBB\xE3\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ProductID, 13) // product
OVIX_FIELD_END

// 交叉外汇汇率查询应答 (cross exchange rate query response)
OVIX_FIELD_BEGIN(RspExchangeRate, 0x3022, 32, "\xBD\xBB\xB2\xE6\xCD\xE2\xBB\xE3\xBB\xE3\xC2\xCA\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(ProductID, 13) // product
    OVIX_DOUBLE(ExchangeRate) // exchange rate
OVIX_FIELD_END

// 成交 (trade)
OVIX_FIELD_BEGIN(Trade, 0x3030, 248, "\xB3\xC9\xBD\xBB")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(ParticipantID, 11) // participant (member)
    OVIX_TEXT(SeatID, 13) // seat
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(TradeID, 21) // trade number
    OVIX_TEXT(OrderSysID, 31) // order number the front gave
    OVIX_TEXT(UserOrderLocalID, 21) // the application's number of the order
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_CHAR(Direction) // buy or sell (OVIX_DIRECTION_*); long or short for positions (OVIX_POSITION_*)
    OVIX_CHAR(OffsetFlag) // open or close (OVIX_OFFSET_*)
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_DOUBLE(TradePrice) // trade price
    OVIX_INT(TradeVolume) // trade volume
    OVIX_TEXT(TradeTime, 9) // time of the trade (HH:MM:SS)
    OVIX_TEXT(ClearingPartID, 11) // clearing participant
OVIX_FIELD_END

// 报单 (order)
OVIX_FIELD_BEGIN(Order, 0x3031, 392, "\xB1\xA8\xB5\xA5")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(OrderSysID, 31) // order number the front gave
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(UserOrderLocalID, 21) // the application's number of the order
    OVIX_CHAR(OrderPriceType) // market or limit (OVIX_PRICE_*)
    OVIX_CHAR(Direction) // buy or sell (OVIX_DIRECTION_*); long or short for positions (OVIX_POSITION_*)
    OVIX_CHAR(OffsetFlag) // open or close (OVIX_OFFSET_*)
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_DOUBLE(LimitPrice) // limit price
    OVIX_INT(Volume) // volume
    OVIX_CHAR(TimeCondition) // how long the order lives (OVIX_TIME_*)
    OVIX_TEXT(GTDDate, 9) // date a good-till-date order ends (YYYYMMDD)
    OVIX_CHAR(VolumeCondition) // how much must trade (OVIX_VOLUME_*)
    OVIX_INT(MinVolume) // smallest volume to trade (with OVIX_VOLUME_MIN)
    OVIX_DOUBLE(StopPrice) // stop price
    OVIX_CHAR(ForceCloseReason) // reason of a forced close
    OVIX_INT(IsAutoSuspend) // automatic suspension, as the front defines it
    OVIX_TEXT(BusinessUnit, 21) // business unit, free for the application
    OVIX_TEXT(UserCustom, 65) // free text for the application
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(ParticipantID, 11) // participant (member)
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(SeatID, 13) // seat
    OVIX_TEXT(InsertTime, 9) // time of insertion (HH:MM:SS)
    OVIX_TEXT(OrderLocalID, 13) // local order number at the exchange
    OVIX_CHAR(OrderSource) // source of the order
    OVIX_CHAR(OrderStatus) // status (OVIX_ORDER_*)
    OVIX_TEXT(CancelTime, 9) // time of cancellation (HH:MM:SS)
    OVIX_TEXT(CancelUserID, 16) // user who cancelled
    OVIX_INT(VolumeTraded) // volume traded
    OVIX_INT(VolumeRemain) // volume not yet traded
OVIX_FIELD_END

// 数据流回退 (flow message cancellation)
OVIX_FIELD_BEGIN(FlowMessageCancel, 0x3032, 28, "\xCA\xFD\xBE\xDD\xC1\xF7\xBB\xD8\xCD\xCB")
    OVIX_INT(SequenceSeries) // topic series (2 private, 3 public, 5 user, 6 quote request)
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_INT(DataCenterID) // data centre number
    OVIX_INT(StartSequenceNo) // first sequence number
    OVIX_INT(EndSequenceNo) // last sequence number
OVIX_FIELD_END

// 信息分发 (dissemination: a topic series and a sequence number)
OVIX_FIELD_BEGIN(Dissemination, 0x3033, 8, "\xD0\xC5\xCF\xA2\xB7\xD6\xB7\xA2")
    OVIX_INT(SequenceSeries) // topic series (2 private, 3 public, 5 user, 6 quote request)
    OVIX_INT(SequenceNo) // sequence number
OVIX_FIELD_END

// 出入金结果 (deposit or withdrawal result)
OVIX_FIELD_BEGIN(InvestorAccountDepositRes, 0x3034, 112, "\xB3\xF6\xC8\xEB\xBD\xF0\xBD\xE1\xB9\xFB")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(AccountID, 13) // funds account
    OVIX_TEXT(AccountSeqNo, 21) // sequence number of the funds movement
    OVIX_DOUBLE(Amount) // amount of money
    OVIX_CHAR(AmountDirection) // deposit or withdrawal (OVIX_AMOUNT_*)
    OVIX_DOUBLE(Available) // funds available
    OVIX_DOUBLE(Balance) // balance
OVIX_FIELD_END

// 报价录入 (quote insertion)
OVIX_FIELD_BEGIN(InputQuote, 0x3035, 320, "\xB1\xA8\xBC\xDB\xC2\xBC\xC8\xEB")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(QuoteSysID, 31) // quote number the front gave
    OVIX_TEXT(UserQuoteLocalID, 21) // the application's number of the quote
    OVIX_TEXT(QuoteLocalID, 13) // local quote number at the exchange
    OVIX_INT(BidVolume) // bid volume
    OVIX_CHAR(BidOffsetFlag) // offset of the bid side (OVIX_OFFSET_*)
    OVIX_CHAR(BidHedgeFlag) // hedge flag of the bid side (OVIX_HEDGE_*)
    OVIX_DOUBLE(BidPrice) // bid price
    OVIX_INT(AskVolume) // ask volume
    OVIX_CHAR(AskOffsetFlag) // offset of the ask side (OVIX_OFFSET_*)
    OVIX_CHAR(AskHedgeFlag) // hedge flag of the ask side (OVIX_HEDGE_*)
    OVIX_DOUBLE(AskPrice) // ask price
    OVIX_TEXT(BusinessUnit, 21) // business unit, free for the application
    OVIX_TEXT(UserCustom, 65) // free text for the application
    OVIX_TEXT(BidUserOrderLocalID, 21) // local order number of the bid side
    OVIX_TEXT(AskUserOrderLocalID, 21) // local order number of the ask side
OVIX_FIELD_END

// 报价录入 (quote return)
OVIX_FIELD_BEGIN(RtnQuote, 0x3036, 416, "\xB1\xA8\xBC\xDB\xC2\xBC\xC8\xEB")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(QuoteSysID, 31) // quote number the front gave
    OVIX_TEXT(UserQuoteLocalID, 21) // the application's number of the quote
    OVIX_TEXT(QuoteLocalID, 13) // local quote number at the exchange
    OVIX_INT(BidVolume) // bid volume
    OVIX_CHAR(BidOffsetFlag) // offset of the bid side (OVIX_OFFSET_*)
    OVIX_CHAR(BidHedgeFlag) // hedge flag of the bid side (OVIX_HEDGE_*)
    OVIX_DOUBLE(BidPrice) // bid price
    OVIX_INT(AskVolume) // ask volume
    OVIX_CHAR(AskOffsetFlag) // offset of the ask side (OVIX_OFFSET_*)
    OVIX_CHAR(AskHedgeFlag) // hedge flag of the ask side (OVIX_HEDGE_*)
    OVIX_DOUBLE(AskPrice) // ask price
    OVIX_TEXT(BusinessUnit, 21) // business unit, free for the application
    OVIX_TEXT(UserCustom, 65) // free text for the application
    OVIX_TEXT(BidUserOrderLocalID, 21) // local order number of the bid side
    OVIX_TEXT(AskUserOrderLocalID, 21) // local order number of the ask side
    OVIX_TEXT(BidOrderSysID, 31) // front order number of the bid side
    OVIX_TEXT(AskOrderSysID, 31) // front order number of the ask side
    OVIX_CHAR(QuoteStatus) // status (OVIX_QUOTE_*)
    OVIX_TEXT(InsertTime, 9) // time of insertion (HH:MM:SS)
    OVIX_TEXT(CancelTime, 9) // time of cancellation (HH:MM:SS)
    OVIX_TEXT(TradeTime, 9) // time of the trade (HH:MM:SS)
OVIX_FIELD_END

// 报价操作 (quote action)
OVIX_FIELD_BEGIN(QuoteAction, 0x3037, 217, "\xB1\xA8\xBC\xDB\xB2\xD9\xD7\xF7")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(QuoteSysID, 31) // quote number the front gave
    OVIX_TEXT(UserQuoteLocalID, 21) // the application's number of the quote
    OVIX_TEXT(UserQuoteActionLocalID, 21) // the application's number of the quote action
    OVIX_CHAR(ActionFlag) // what the action does (OVIX_ACTION_*)
    OVIX_TEXT(BusinessUnit, 21) // business unit, free for the application
    OVIX_TEXT(UserCustom, 65) // free text for the application
OVIX_FIELD_END

// 询价输入 (request for quote)
OVIX_FIELD_BEGIN(ReqForQuote, 0x3038, 137, "\xD1\xAF\xBC\xDB\xCA\xE4\xC8\xEB")
    OVIX_TEXT(ReqForQuoteID, 31) // request-for-quote number
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(ReqForQuoteTime, 9) // time of the request for quote (HH:MM:SS)
OVIX_FIELD_END

// 行情基础属性 (market data, base part)
OVIX_FIELD_BEGIN(MarketDataBase, 0x3041, 56, "\xD0\xD0\xC7\xE9\xBB\xF9\xB4\xA1\xCA\xF4\xD0\xD4")
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(SettlementGroupID, 9) // settlement group
    OVIX_INT(SettlementID) // settlement number
    OVIX_DOUBLE(PreSettlementPrice) // previous settlement price
    OVIX_DOUBLE(PreClosePrice) // previous closing price
    OVIX_DOUBLE(PreOpenInterest) // previous open interest
    OVIX_DOUBLE(PreDelta) // previous delta
OVIX_FIELD_END

// 行情静态属性 (market data, static part)
OVIX_FIELD_BEGIN(MarketDataStatic, 0x3042, 64, "\xD0\xD0\xC7\xE9\xBE\xB2\xCC\xAC\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(OpenPrice) // opening price
    OVIX_DOUBLE(HighestPrice) // highest price
    OVIX_DOUBLE(LowestPrice) // lowest price
    OVIX_DOUBLE(ClosePrice) // closing price
    OVIX_DOUBLE(UpperLimitPrice) // upper price limit
    OVIX_DOUBLE(LowerLimitPrice) // lower price limit
    OVIX_DOUBLE(SettlementPrice) // settlement price
    OVIX_DOUBLE(CurrDelta) // current delta
OVIX_FIELD_END

// 行情最新成交属性 (market data, last trade part)
OVIX_FIELD_BEGIN(MarketDataLastMatch, 0x3043, 32, "\xD0\xD0\xC7\xE9\xD7\xEE\xD0\xC2\xB3\xC9\xBD\xBB\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(LastPrice) // last price
    OVIX_INT(Volume) // volume
    OVIX_DOUBLE(Turnover) // turnover
    OVIX_DOUBLE(OpenInterest) // open interest
OVIX_FIELD_END

// 行情最优价属性 (market data, best prices)
OVIX_FIELD_BEGIN(MarketDataBestPrice, 0x3045, 32, "\xD0\xD0\xC7\xE9\xD7\xEE\xD3\xC5\xBC\xDB\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice1) // bid price 1
    OVIX_INT(BidVolume1) // bid volume 1
    OVIX_DOUBLE(AskPrice1) // ask price 1
    OVIX_INT(AskVolume1) // ask volume 1
OVIX_FIELD_END

// 行情申买二、三属性 (market data, second and third bids)
OVIX_FIELD_BEGIN(MarketDataBid23, 0x3046, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF2\xB6\xFE\xA1\xA2\xC8\xFD\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice2) // bid price 2
    OVIX_INT(BidVolume2) // bid volume 2
    OVIX_DOUBLE(BidPrice3) // bid price 3
    OVIX_INT(BidVolume3) // bid volume 3
OVIX_FIELD_END

// 行情申卖二、三属性 (market data, second and third asks)
OVIX_FIELD_BEGIN(MarketDataAsk23, 0x3047, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF4\xB6\xFE\xA1\xA2\xC8\xFD\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(AskPrice2) // ask price 2
    OVIX_INT(AskVolume2) // ask volume 2
    OVIX_DOUBLE(AskPrice3) // ask price 3
    OVIX_INT(AskVolume3) // ask volume 3
OVIX_FIELD_END

// 行情申买四、五属性 (market data, fourth and fifth bids)
OVIX_FIELD_BEGIN(MarketDataBid45, 0x3048, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF2\xCB\xC4\xA1\xA2\xCE\xE5\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice4) // bid price 4
    OVIX_INT(BidVolume4) // bid volume 4
    OVIX_DOUBLE(BidPrice5) // bid price 5
    OVIX_INT(BidVolume5) // bid volume 5
OVIX_FIELD_END

// 行情申卖四、五属性 (market data, fourth and fifth asks)
OVIX_FIELD_BEGIN(MarketDataAsk45, 0x3049, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF4\xCB\xC4\xA1\xA2\xCE\xE5\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(AskPrice4) // ask price 4
    OVIX_INT(AskVolume4) // ask volume 4
    OVIX_DOUBLE(AskPrice5) // ask price 5
    OVIX_INT(AskVolume5) // ask volume 5
OVIX_FIELD_END

// 行情更新时间属性 (market data, update time)
OVIX_FIELD_BEGIN(MarketDataUpdateTime, 0x3050, 44, "\xD0\xD0\xC7\xE9\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4\xCA\xF4\xD0\xD4")
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(UpdateTime, 9) // update time (HH:MM:SS)
    OVIX_INT(UpdateMillisec) // milliseconds of the update time
OVIX_FIELD_END

// 深度行情 (depth market data)
OVIX_FIELD_BEGIN(DepthMarketData, 0x3051, 352, "\xC9\xEE\xB6\xC8\xD0\xD0\xC7\xE9")
    OVIX_TEXT(TradingDay, 9) // trading day (YYYYMMDD)
    OVIX_TEXT(SettlementGroupID, 9) // settlement group
    OVIX_INT(SettlementID) // settlement number
    OVIX_DOUBLE(PreSettlementPrice) // previous settlement price
    OVIX_DOUBLE(PreClosePrice) // previous closing price
    OVIX_DOUBLE(PreOpenInterest) // previous open interest
    OVIX_DOUBLE(PreDelta) // previous delta
    OVIX_DOUBLE(OpenPrice) // opening price
    OVIX_DOUBLE(HighestPrice) // highest price
    OVIX_DOUBLE(LowestPrice) // lowest price
    OVIX_DOUBLE(ClosePrice) // closing price
    OVIX_DOUBLE(UpperLimitPrice) // upper price limit
    OVIX_DOUBLE(LowerLimitPrice) // lower price limit
    OVIX_DOUBLE(SettlementPrice) // settlement price
    OVIX_DOUBLE(CurrDelta) // current delta
    OVIX_DOUBLE(LastPrice) // last price
    OVIX_INT(Volume) // volume
    OVIX_DOUBLE(Turnover) // turnover
    OVIX_DOUBLE(OpenInterest) // open interest
    OVIX_DOUBLE(BidPrice1) // bid price 1
    OVIX_INT(BidVolume1) // bid volume 1
    OVIX_DOUBLE(AskPrice1) // ask price 1
    OVIX_INT(AskVolume1) // ask volume 1
    OVIX_DOUBLE(BidPrice2) // bid price 2
    OVIX_INT(BidVolume2) // bid volume 2
    OVIX_DOUBLE(BidPrice3) // bid price 3
    OVIX_INT(BidVolume3) // bid volume 3
    OVIX_DOUBLE(AskPrice2) // ask price 2
    OVIX_INT(AskVolume2) // ask volume 2
    OVIX_DOUBLE(AskPrice3) // ask price 3
    OVIX_INT(AskVolume3) // ask volume 3
    OVIX_DOUBLE(BidPrice4) // bid price 4
    OVIX_INT(BidVolume4) // bid volume 4
    OVIX_DOUBLE(BidPrice5) // bid price 5
    OVIX_INT(BidVolume5) // bid volume 5
    OVIX_DOUBLE(AskPrice4) // ask price 4
    OVIX_INT(AskVolume4) // ask volume 4
    OVIX_DOUBLE(AskPrice5) // ask price 5
    OVIX_INT(AskVolume5) // ask volume 5
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_TEXT(UpdateTime, 9) // update time (HH:MM:SS)
    OVIX_INT(UpdateMillisec) // milliseconds of the update time
OVIX_FIELD_END

// 订阅合约的相关信息 (an instrument to subscribe)
OVIX_FIELD_BEGIN(SpecificInstrument, 0x3052, 31, "\xB6\xA9\xD4\xC4\xBA\xCF\xD4\xBC\xB5\xC4\xCF\xE0\xB9\xD8\xD0\xC5\xCF\xA2")
    OVIX_TEXT(InstrumentID, 31) // instrument
OVIX_FIELD_END

// 申请组合 (margin combination request)
OVIX_FIELD_BEGIN(InputMarginCombAction, 0x3204, 132, "\xC9\xEA\xC7\xEB\xD7\xE9\xBA\xCF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(UserID, 16) // user
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_TEXT(UserActionLocalID, 21) // the application's number of the action
    OVIX_TEXT(CombInstrumentID, 31) // combination instrument
    OVIX_INT(CombVolume) // volume to combine
    OVIX_CHAR(CombDirection) // direction of the combination (OVIX_DIRECTION_*)
    OVIX_TEXT(ActionLocalID, 13) // local number the front gave the action
OVIX_FIELD_END

// 交易编码组合持仓查询 (combination position query)
OVIX_FIELD_BEGIN(QryInvestorCombPosition, 0x3205, 73, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xD7\xE9\xBA\xCF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_TEXT(CombInstrumentID, 31) // combination instrument
OVIX_FIELD_END

// 交易编码组合持仓 (combination position)
OVIX_FIELD_BEGIN(RspInvestorCombPosition, 0x3206, 112, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xD7\xE9\xBA\xCF\xB3\xD6\xB2\xD6")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(CombInstrumentID, 31) // combination instrument
    OVIX_INT(CombPosition) // combination position
    OVIX_INT(CombFrozenPosition) // combination position frozen
    OVIX_DOUBLE(CombFreeMargin) // margin the combination frees
OVIX_FIELD_END

// 组合规则 (combination rule leg)
OVIX_FIELD_BEGIN(MarginCombinationLeg, 0x3207, 88, "\xD7\xE9\xBA\xCF\xB9\xE6\xD4\xF2")
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(CombInstrumentID, 31) // combination instrument
    OVIX_INT(LegID) // leg number
    OVIX_TEXT(LegInstrumentID, 31) // leg instrument
    OVIX_CHAR(Direction) // buy or sell (OVIX_DIRECTION_*); long or short for positions (OVIX_POSITION_*)
    OVIX_INT(LegMultiple) // leg multiple
    OVIX_INT(Priority) // priority
OVIX_FIELD_END

// 交易编码单腿持仓查询 (leg position query)
OVIX_FIELD_BEGIN(QryInvestorLegPosition, 0x3208, 73, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB5\xA5\xCD\xC8\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_TEXT(LegInstrumentID, 31) // leg instrument
OVIX_FIELD_END

// 交易编码单腿持仓 (leg position)
OVIX_FIELD_BEGIN(RspInvestorLegPosition, 0x3209, 144, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB5\xA5\xCD\xC8\xB3\xD6\xB2\xD6")
    OVIX_TEXT(BrokerID, 11) // broker
    OVIX_TEXT(ExchangeID, 11) // exchange
    OVIX_TEXT(InvestorID, 19) // investor
    OVIX_CHAR(HedgeFlag) // speculation or hedge (OVIX_HEDGE_*)
    OVIX_TEXT(ClientID, 19) // client code at the exchange
    OVIX_TEXT(InstrumentID, 31) // instrument
    OVIX_INT(LongPosition) // long position
    OVIX_INT(ShortPosition) // short position
    OVIX_DOUBLE(LongMargin) // long margin
    OVIX_DOUBLE(ShortMargin) // short margin
    OVIX_INT(LongFrozenPosition) // long position frozen
    OVIX_INT(ShortFrozenPosition) // short position frozen
    OVIX_DOUBLE(LongFrozenMargin) // long margin frozen
    OVIX_DOUBLE(ShortFrozenMargin) // short margin frozen
OVIX_FIELD_END

#pragma pack(pop)
