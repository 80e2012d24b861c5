// The field records of the protocol, each written down once. Every entry gives
// the record's name (CFTDOvix<name>Field), its field id, its size in bytes as
// laid out in memory, its description (GBK text) and its members in order:
// OVIX_TEXT(member, n) is a char array of n bytes holding NUL-terminated text,
// OVIX_CHAR a single character, OVIX_INT a 32-bit int, OVIX_DOUBLE a double.
// This file is meant to be included with the OVIX_ macros defined, and has no
// include guard on purpose: OvixFtdcUserApiStruct.h expands it into the
// record structures, the library expands it into the field descriptors.

// Natural alignment, whatever packing the application compiles with.
#pragma pack(push, 8)

// 系统用户登录请求
OVIX_FIELD_BEGIN(ReqUserLogin, 0x3001, 248, "\xCF\xB5\xCD\xB3\xD3\xC3\xBB\xA7\xB5\xC7\xC2\xBC\xC7\xEB\xC7\xF3")
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(Password, 41)
    OVIX_TEXT(UserProductInfo, 41)
    OVIX_TEXT(InterfaceProductInfo, 41)
    OVIX_TEXT(ProtocolInfo, 41)
    OVIX_TEXT(IPAddress, 21)
    OVIX_TEXT(MacAddress, 21)
    OVIX_INT(DataCenterID)
OVIX_FIELD_END

// 响应信息
OVIX_FIELD_BEGIN(RspInfo, 0x3001, 88, "\xCF\xEC\xD3\xA6\xD0\xC5\xCF\xA2")
    OVIX_INT(ErrorID)
    OVIX_TEXT(ErrorMsg, 81)
OVIX_FIELD_END

// 系统用户登录应答
OVIX_FIELD_BEGIN(RspUserLogin, 0x3002, 140, "\xCF\xB5\xCD\xB3\xD3\xC3\xBB\xA7\xB5\xC7\xC2\xBC\xD3\xA6\xB4\xF0")
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(LoginTime, 9)
    OVIX_TEXT(MaxOrderLocalID, 21)
    OVIX_TEXT(TradingSystemName, 61)
    OVIX_INT(DataCenterID)
    OVIX_INT(PrivateFlowSize)
    OVIX_INT(UserFlowSize)
OVIX_FIELD_END

// 用户登出请求
OVIX_FIELD_BEGIN(ReqUserLogout, 0x3003, 27, "\xD3\xC3\xBB\xA7\xB5\xC7\xB3\xF6\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
OVIX_FIELD_END

// 用户登出请求
OVIX_FIELD_BEGIN(RspUserLogout, 0x3003, 27, "\xD3\xC3\xBB\xA7\xB5\xC7\xB3\xF6\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
OVIX_FIELD_END

// 强制用户退出
OVIX_FIELD_BEGIN(ForceUserExit, 0x3005, 27, "\xC7\xBF\xD6\xC6\xD3\xC3\xBB\xA7\xCD\xCB\xB3\xF6")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
OVIX_FIELD_END

// 用户口令修改
OVIX_FIELD_BEGIN(UserPasswordUpdate, 0x3006, 109, "\xD3\xC3\xBB\xA7\xBF\xDA\xC1\xEE\xD0\xDE\xB8\xC4")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(OldPassword, 41)
    OVIX_TEXT(NewPassword, 41)
OVIX_FIELD_END

// 输入报单
OVIX_FIELD_BEGIN(InputOrder, 0x3007, 280, "\xCA\xE4\xC8\xEB\xB1\xA8\xB5\xA5")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(OrderSysID, 31)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(UserOrderLocalID, 21)
    OVIX_CHAR(OrderPriceType)
    OVIX_CHAR(Direction)
    OVIX_CHAR(OffsetFlag)
    OVIX_CHAR(HedgeFlag)
    OVIX_DOUBLE(LimitPrice)
    OVIX_INT(Volume)
    OVIX_CHAR(TimeCondition)
    OVIX_TEXT(GTDDate, 9)
    OVIX_CHAR(VolumeCondition)
    OVIX_INT(MinVolume)
    OVIX_DOUBLE(StopPrice)
    OVIX_CHAR(ForceCloseReason)
    OVIX_INT(IsAutoSuspend)
    OVIX_TEXT(BusinessUnit, 21)
    OVIX_TEXT(UserCustom, 65)
OVIX_FIELD_END

// 报单操作
OVIX_FIELD_BEGIN(OrderAction, 0x3008, 152, "\xB1\xA8\xB5\xA5\xB2\xD9\xD7\xF7")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(OrderSysID, 31)
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(UserOrderActionLocalID, 21)
    OVIX_TEXT(UserOrderLocalID, 21)
    OVIX_CHAR(ActionFlag)
    OVIX_DOUBLE(LimitPrice)
    OVIX_INT(VolumeChange)
OVIX_FIELD_END

// 内存表导出
OVIX_FIELD_BEGIN(MemDb, 0x3009, 61, "\xC4\xDA\xB4\xE6\xB1\xED\xB5\xBC\xB3\xF6")
    OVIX_TEXT(MemTableName, 61)
OVIX_FIELD_END

// 报单查询
OVIX_FIELD_BEGIN(QryOrder, 0x300A, 119, "\xB1\xA8\xB5\xA5\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(OrderSysID, 31)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 成交查询
OVIX_FIELD_BEGIN(QryTrade, 0x300B, 109, "\xB3\xC9\xBD\xBB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(TradeID, 21)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 合约查询
OVIX_FIELD_BEGIN(QryInstrument, 0x300C, 55, "\xBA\xCF\xD4\xBC\xB2\xE9\xD1\xAF")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ProductID, 13)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 合约查询应答
OVIX_FIELD_BEGIN(RspInstrument, 0x300D, 320, "\xBA\xCF\xD4\xBC\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ProductID, 13)
    OVIX_TEXT(ProductName, 41)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(InstrumentName, 21)
    OVIX_INT(DeliveryYear)
    OVIX_INT(DeliveryMonth)
    OVIX_INT(MaxLimitOrderVolume)
    OVIX_INT(MinLimitOrderVolume)
    OVIX_INT(MaxMarketOrderVolume)
    OVIX_INT(MinMarketOrderVolume)
    OVIX_INT(VolumeMultiple)
    OVIX_DOUBLE(PriceTick)
    OVIX_CHAR(Currency)
    OVIX_INT(LongPosLimit)
    OVIX_INT(ShortPosLimit)
    OVIX_DOUBLE(LowerLimitPrice)
    OVIX_DOUBLE(UpperLimitPrice)
    OVIX_DOUBLE(PreSettlementPrice)
    OVIX_CHAR(InstrumentStatus)
    OVIX_TEXT(CreateDate, 9)
    OVIX_TEXT(OpenDate, 9)
    OVIX_TEXT(ExpireDate, 9)
    OVIX_TEXT(StartDelivDate, 9)
    OVIX_TEXT(EndDelivDate, 9)
    OVIX_DOUBLE(BasisPrice)
    OVIX_INT(IsTrading)
    OVIX_TEXT(UnderlyingInstrID, 31)
    OVIX_INT(UnderlyingMultiple)
    OVIX_CHAR(PositionType)
    OVIX_DOUBLE(StrikePrice)
    OVIX_CHAR(OptionsType)
OVIX_FIELD_END

// 合约状态
OVIX_FIELD_BEGIN(InstrumentStatus, 0x300E, 320, "\xBA\xCF\xD4\xBC\xD7\xB4\xCC\xAC")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ProductID, 13)
    OVIX_TEXT(ProductName, 41)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(InstrumentName, 21)
    OVIX_INT(DeliveryYear)
    OVIX_INT(DeliveryMonth)
    OVIX_INT(MaxLimitOrderVolume)
    OVIX_INT(MinLimitOrderVolume)
    OVIX_INT(MaxMarketOrderVolume)
    OVIX_INT(MinMarketOrderVolume)
    OVIX_INT(VolumeMultiple)
    OVIX_DOUBLE(PriceTick)
    OVIX_CHAR(Currency)
    OVIX_INT(LongPosLimit)
    OVIX_INT(ShortPosLimit)
    OVIX_DOUBLE(LowerLimitPrice)
    OVIX_DOUBLE(UpperLimitPrice)
    OVIX_DOUBLE(PreSettlementPrice)
    OVIX_CHAR(InstrumentStatus)
    OVIX_TEXT(CreateDate, 9)
    OVIX_TEXT(OpenDate, 9)
    OVIX_TEXT(ExpireDate, 9)
    OVIX_TEXT(StartDelivDate, 9)
    OVIX_TEXT(EndDelivDate, 9)
    OVIX_DOUBLE(BasisPrice)
    OVIX_INT(IsTrading)
    OVIX_TEXT(UnderlyingInstrID, 31)
    OVIX_INT(UnderlyingMultiple)
    OVIX_CHAR(PositionType)
    OVIX_DOUBLE(StrikePrice)
    OVIX_CHAR(OptionsType)
OVIX_FIELD_END

// 投资者资金查询
OVIX_FIELD_BEGIN(QryInvestorAccount, 0x300F, 46, "\xCD\xB6\xD7\xCA\xD5\xDF\xD7\xCA\xBD\xF0\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
OVIX_FIELD_END

// 投资者资金应答
OVIX_FIELD_BEGIN(RspInvestorAccount, 0x3010, 208, "\xCD\xB6\xD7\xCA\xD5\xDF\xD7\xCA\xBD\xF0\xD3\xA6\xB4\xF0")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(AccountID, 13)
    OVIX_DOUBLE(PreBalance)
    OVIX_DOUBLE(Deposit)
    OVIX_DOUBLE(Withdraw)
    OVIX_DOUBLE(FrozenMargin)
    OVIX_DOUBLE(FrozenFee)
    OVIX_DOUBLE(FrozenPremium)
    OVIX_DOUBLE(Fee)
    OVIX_DOUBLE(CloseProfit)
    OVIX_DOUBLE(PositionProfit)
    OVIX_DOUBLE(Available)
    OVIX_DOUBLE(LongFrozenMargin)
    OVIX_DOUBLE(ShortFrozenMargin)
    OVIX_DOUBLE(LongMargin)
    OVIX_DOUBLE(ShortMargin)
    OVIX_DOUBLE(ReleaseMargin)
    OVIX_DOUBLE(DynamicRights)
    OVIX_DOUBLE(TodayInOut)
    OVIX_DOUBLE(Margin)
    OVIX_DOUBLE(Premium)
    OVIX_DOUBLE(Risk)
OVIX_FIELD_END

// 可用投资者查询
OVIX_FIELD_BEGIN(QryUserInvestor, 0x3011, 27, "\xBF\xC9\xD3\xC3\xCD\xB6\xD7\xCA\xD5\xDF\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
OVIX_FIELD_END

// 可用投资者
OVIX_FIELD_BEGIN(RspUserInvestor, 0x3012, 46, "\xBF\xC9\xD3\xC3\xCD\xB6\xD7\xCA\xD5\xDF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
OVIX_FIELD_END

// 交易编码查询
OVIX_FIELD_BEGIN(QryTradingCode, 0x3013, 57, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ExchangeID, 11)
OVIX_FIELD_END

// 交易编码查询
OVIX_FIELD_BEGIN(RspTradingCode, 0x3014, 62, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ClientID, 19)
    OVIX_CHAR(ClientRight)
    OVIX_CHAR(IsActive)
OVIX_FIELD_END

// 交易所查询请求
OVIX_FIELD_BEGIN(QryExchange, 0x3015, 11, "\xBD\xBB\xD2\xD7\xCB\xF9\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(ExchangeID, 11)
OVIX_FIELD_END

// 交易所查询应答
OVIX_FIELD_BEGIN(RspExchange, 0x3016, 42, "\xBD\xBB\xD2\xD7\xCB\xF9\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ExchangeName, 31)
OVIX_FIELD_END

// 投资者持仓查询请求
OVIX_FIELD_BEGIN(QryInvestorPosition, 0x3017, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 投资者持仓查询应答
OVIX_FIELD_BEGIN(RspInvestorPosition, 0x3018, 200, "\xCD\xB6\xD7\xCA\xD5\xDF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_CHAR(Direction)
    OVIX_CHAR(HedgeFlag)
    OVIX_DOUBLE(UsedMargin)
    OVIX_INT(Position)
    OVIX_DOUBLE(PositionCost)
    OVIX_INT(YdPosition)
    OVIX_DOUBLE(YdPositionCost)
    OVIX_DOUBLE(FrozenMargin)
    OVIX_INT(FrozenPosition)
    OVIX_INT(FrozenClosing)
    OVIX_DOUBLE(FrozenPremium)
    OVIX_TEXT(LastTradeID, 21)
    OVIX_TEXT(LastOrderLocalID, 13)
    OVIX_TEXT(Currency, 4)
OVIX_FIELD_END

// 合规参数查询请求
OVIX_FIELD_BEGIN(QryComplianceParam, 0x3019, 57, "\xBA\xCF\xB9\xE6\xB2\xCE\xCA\xFD\xB2\xE9\xD1\xAF\xC7\xEB\xC7\xF3")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ExchangeID, 11)
OVIX_FIELD_END

// 合规参数查询应答
OVIX_FIELD_BEGIN(RspComplianceParam, 0x301A, 80, "\xBA\xCF\xB9\xE6\xB2\xCE\xCA\xFD\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ClientID, 19)
    OVIX_INT(DailyMaxOrder)
    OVIX_INT(DailyMaxOrderAction)
    OVIX_INT(DailyMaxErrorOrder)
    OVIX_INT(DailyMaxOrderVolume)
    OVIX_INT(DailyMaxOrderActionVolume)
OVIX_FIELD_END

// 用户查询
OVIX_FIELD_BEGIN(QryUser, 0x301B, 32, "\xD3\xC3\xBB\xA7\xB2\xE9\xD1\xAF")
    OVIX_TEXT(StartUserID, 16)
    OVIX_TEXT(EndUserID, 16)
OVIX_FIELD_END

// 用户
OVIX_FIELD_BEGIN(User, 0x301C, 181, "\xD3\xC3\xBB\xA7")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(Password, 41)
    OVIX_CHAR(IsActive)
    OVIX_TEXT(UserName, 31)
    OVIX_CHAR(UserType)
    OVIX_TEXT(Department, 41)
    OVIX_TEXT(GrantFuncSet, 5)
    OVIX_TEXT(SetUserID, 16)
    OVIX_TEXT(CommandDate, 9)
    OVIX_TEXT(CommandTime, 9)
OVIX_FIELD_END

// 投资者手续费率查询
OVIX_FIELD_BEGIN(QryInvestorFee, 0x301D, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xCA\xD6\xD0\xF8\xB7\xD1\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 投资者手续费率
OVIX_FIELD_BEGIN(InvestorFee, 0x301E, 136, "\xCD\xB6\xD7\xCA\xD5\xDF\xCA\xD6\xD0\xF8\xB7\xD1\xC2\xCA")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(ProductID, 13)
    OVIX_DOUBLE(OpenFeeRate)
    OVIX_DOUBLE(OpenFeeAmt)
    OVIX_DOUBLE(OffsetFeeRate)
    OVIX_DOUBLE(OffsetFeeAmt)
    OVIX_DOUBLE(OTFeeRate)
    OVIX_DOUBLE(OTFeeAmt)
OVIX_FIELD_END

// 投资者保证金率查询
OVIX_FIELD_BEGIN(QryInvestorMargin, 0x301F, 88, "\xCD\xB6\xD7\xCA\xD5\xDF\xB1\xA3\xD6\xA4\xBD\xF0\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 投资者保证金率
OVIX_FIELD_BEGIN(InvestorMargin, 0x3020, 120, "\xCD\xB6\xD7\xCA\xD5\xDF\xB1\xA3\xD6\xA4\xBD\xF0\xC2\xCA")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(ProductID, 13)
    OVIX_DOUBLE(LongMarginRate)
    OVIX_DOUBLE(LongMarginAmt)
    OVIX_DOUBLE(ShortMarginRate)
    OVIX_DOUBLE(ShortMarginAmt)
OVIX_FIELD_END

// 交叉外汇汇率查询
OVIX_FIELD_BEGIN(QryExchangeRate, 0x3021, 24, "\xBD\xBB\xB2\xE6\xCD\xE2\xBB\xE3\xBB\xE3\xC2\xCA\xB2\xE9\xD1\xAF")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ProductID, 13)
OVIX_FIELD_END

// 交叉外汇汇率查询应答
OVIX_FIELD_BEGIN(RspExchangeRate, 0x3022, 32, "\xBD\xBB\xB2\xE6\xCD\xE2\xBB\xE3\xBB\xE3\xC2\xCA\xB2\xE9\xD1\xAF\xD3\xA6\xB4\xF0")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(ProductID, 13)
    OVIX_DOUBLE(ExchangeRate)
OVIX_FIELD_END

// 成交
OVIX_FIELD_BEGIN(Trade, 0x3030, 248, "\xB3\xC9\xBD\xBB")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(ParticipantID, 11)
    OVIX_TEXT(SeatID, 13)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(TradeID, 21)
    OVIX_TEXT(OrderSysID, 31)
    OVIX_TEXT(UserOrderLocalID, 21)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_CHAR(Direction)
    OVIX_CHAR(OffsetFlag)
    OVIX_CHAR(HedgeFlag)
    OVIX_DOUBLE(TradePrice)
    OVIX_INT(TradeVolume)
    OVIX_TEXT(TradeTime, 9)
    OVIX_TEXT(ClearingPartID, 11)
OVIX_FIELD_END

// 报单
OVIX_FIELD_BEGIN(Order, 0x3031, 392, "\xB1\xA8\xB5\xA5")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(OrderSysID, 31)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(UserOrderLocalID, 21)
    OVIX_CHAR(OrderPriceType)
    OVIX_CHAR(Direction)
    OVIX_CHAR(OffsetFlag)
    OVIX_CHAR(HedgeFlag)
    OVIX_DOUBLE(LimitPrice)
    OVIX_INT(Volume)
    OVIX_CHAR(TimeCondition)
    OVIX_TEXT(GTDDate, 9)
    OVIX_CHAR(VolumeCondition)
    OVIX_INT(MinVolume)
    OVIX_DOUBLE(StopPrice)
    OVIX_CHAR(ForceCloseReason)
    OVIX_INT(IsAutoSuspend)
    OVIX_TEXT(BusinessUnit, 21)
    OVIX_TEXT(UserCustom, 65)
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(ParticipantID, 11)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(SeatID, 13)
    OVIX_TEXT(InsertTime, 9)
    OVIX_TEXT(OrderLocalID, 13)
    OVIX_CHAR(OrderSource)
    OVIX_CHAR(OrderStatus)
    OVIX_TEXT(CancelTime, 9)
    OVIX_TEXT(CancelUserID, 16)
    OVIX_INT(VolumeTraded)
    OVIX_INT(VolumeRemain)
OVIX_FIELD_END

// 数据流回退
OVIX_FIELD_BEGIN(FlowMessageCancel, 0x3032, 28, "\xCA\xFD\xBE\xDD\xC1\xF7\xBB\xD8\xCD\xCB")
    OVIX_INT(SequenceSeries)
    OVIX_TEXT(TradingDay, 9)
    OVIX_INT(DataCenterID)
    OVIX_INT(StartSequenceNo)
    OVIX_INT(EndSequenceNo)
OVIX_FIELD_END

// 信息分发
OVIX_FIELD_BEGIN(Dissemination, 0x3033, 8, "\xD0\xC5\xCF\xA2\xB7\xD6\xB7\xA2")
    OVIX_INT(SequenceSeries)
    OVIX_INT(SequenceNo)
OVIX_FIELD_END

// 出入金结果
OVIX_FIELD_BEGIN(InvestorAccountDepositRes, 0x3034, 112, "\xB3\xF6\xC8\xEB\xBD\xF0\xBD\xE1\xB9\xFB")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(AccountID, 13)
    OVIX_TEXT(AccountSeqNo, 21)
    OVIX_DOUBLE(Amount)
    OVIX_CHAR(AmountDirection)
    OVIX_DOUBLE(Available)
    OVIX_DOUBLE(Balance)
OVIX_FIELD_END

// 报价录入
OVIX_FIELD_BEGIN(InputQuote, 0x3035, 320, "\xB1\xA8\xBC\xDB\xC2\xBC\xC8\xEB")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(QuoteSysID, 31)
    OVIX_TEXT(UserQuoteLocalID, 21)
    OVIX_TEXT(QuoteLocalID, 13)
    OVIX_INT(BidVolume)
    OVIX_CHAR(BidOffsetFlag)
    OVIX_CHAR(BidHedgeFlag)
    OVIX_DOUBLE(BidPrice)
    OVIX_INT(AskVolume)
    OVIX_CHAR(AskOffsetFlag)
    OVIX_CHAR(AskHedgeFlag)
    OVIX_DOUBLE(AskPrice)
    OVIX_TEXT(BusinessUnit, 21)
    OVIX_TEXT(UserCustom, 65)
    OVIX_TEXT(BidUserOrderLocalID, 21)
    OVIX_TEXT(AskUserOrderLocalID, 21)
OVIX_FIELD_END

// 报价录入
OVIX_FIELD_BEGIN(RtnQuote, 0x3036, 416, "\xB1\xA8\xBC\xDB\xC2\xBC\xC8\xEB")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(QuoteSysID, 31)
    OVIX_TEXT(UserQuoteLocalID, 21)
    OVIX_TEXT(QuoteLocalID, 13)
    OVIX_INT(BidVolume)
    OVIX_CHAR(BidOffsetFlag)
    OVIX_CHAR(BidHedgeFlag)
    OVIX_DOUBLE(BidPrice)
    OVIX_INT(AskVolume)
    OVIX_CHAR(AskOffsetFlag)
    OVIX_CHAR(AskHedgeFlag)
    OVIX_DOUBLE(AskPrice)
    OVIX_TEXT(BusinessUnit, 21)
    OVIX_TEXT(UserCustom, 65)
    OVIX_TEXT(BidUserOrderLocalID, 21)
    OVIX_TEXT(AskUserOrderLocalID, 21)
    OVIX_TEXT(BidOrderSysID, 31)
    OVIX_TEXT(AskOrderSysID, 31)
    OVIX_CHAR(QuoteStatus)
    OVIX_TEXT(InsertTime, 9)
    OVIX_TEXT(CancelTime, 9)
    OVIX_TEXT(TradeTime, 9)
OVIX_FIELD_END

// 报价操作
OVIX_FIELD_BEGIN(QuoteAction, 0x3037, 217, "\xB1\xA8\xBC\xDB\xB2\xD9\xD7\xF7")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(QuoteSysID, 31)
    OVIX_TEXT(UserQuoteLocalID, 21)
    OVIX_TEXT(UserQuoteActionLocalID, 21)
    OVIX_CHAR(ActionFlag)
    OVIX_TEXT(BusinessUnit, 21)
    OVIX_TEXT(UserCustom, 65)
OVIX_FIELD_END

// 询价输入
OVIX_FIELD_BEGIN(ReqForQuote, 0x3038, 137, "\xD1\xAF\xBC\xDB\xCA\xE4\xC8\xEB")
    OVIX_TEXT(ReqForQuoteID, 31)
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(ReqForQuoteTime, 9)
OVIX_FIELD_END

// 行情基础属性
OVIX_FIELD_BEGIN(MarketDataBase, 0x3041, 56, "\xD0\xD0\xC7\xE9\xBB\xF9\xB4\xA1\xCA\xF4\xD0\xD4")
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(SettlementGroupID, 9)
    OVIX_INT(SettlementID)
    OVIX_DOUBLE(PreSettlementPrice)
    OVIX_DOUBLE(PreClosePrice)
    OVIX_DOUBLE(PreOpenInterest)
    OVIX_DOUBLE(PreDelta)
OVIX_FIELD_END

// 行情静态属性
OVIX_FIELD_BEGIN(MarketDataStatic, 0x3042, 64, "\xD0\xD0\xC7\xE9\xBE\xB2\xCC\xAC\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(OpenPrice)
    OVIX_DOUBLE(HighestPrice)
    OVIX_DOUBLE(LowestPrice)
    OVIX_DOUBLE(ClosePrice)
    OVIX_DOUBLE(UpperLimitPrice)
    OVIX_DOUBLE(LowerLimitPrice)
    OVIX_DOUBLE(SettlementPrice)
    OVIX_DOUBLE(CurrDelta)
OVIX_FIELD_END

// 行情最新成交属性
OVIX_FIELD_BEGIN(MarketDataLastMatch, 0x3043, 32, "\xD0\xD0\xC7\xE9\xD7\xEE\xD0\xC2\xB3\xC9\xBD\xBB\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(LastPrice)
    OVIX_INT(Volume)
    OVIX_DOUBLE(Turnover)
    OVIX_DOUBLE(OpenInterest)
OVIX_FIELD_END

// 行情最优价属性
OVIX_FIELD_BEGIN(MarketDataBestPrice, 0x3045, 32, "\xD0\xD0\xC7\xE9\xD7\xEE\xD3\xC5\xBC\xDB\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice1)
    OVIX_INT(BidVolume1)
    OVIX_DOUBLE(AskPrice1)
    OVIX_INT(AskVolume1)
OVIX_FIELD_END

// 行情申买二、三属性
OVIX_FIELD_BEGIN(MarketDataBid23, 0x3046, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF2\xB6\xFE\xA1\xA2\xC8\xFD\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice2)
    OVIX_INT(BidVolume2)
    OVIX_DOUBLE(BidPrice3)
    OVIX_INT(BidVolume3)
OVIX_FIELD_END

// 行情申卖二、三属性
OVIX_FIELD_BEGIN(MarketDataAsk23, 0x3047, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF4\xB6\xFE\xA1\xA2\xC8\xFD\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(AskPrice2)
    OVIX_INT(AskVolume2)
    OVIX_DOUBLE(AskPrice3)
    OVIX_INT(AskVolume3)
OVIX_FIELD_END

// 行情申买四、五属性
OVIX_FIELD_BEGIN(MarketDataBid45, 0x3048, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF2\xCB\xC4\xA1\xA2\xCE\xE5\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(BidPrice4)
    OVIX_INT(BidVolume4)
    OVIX_DOUBLE(BidPrice5)
    OVIX_INT(BidVolume5)
OVIX_FIELD_END

// 行情申卖四、五属性
OVIX_FIELD_BEGIN(MarketDataAsk45, 0x3049, 32, "\xD0\xD0\xC7\xE9\xC9\xEA\xC2\xF4\xCB\xC4\xA1\xA2\xCE\xE5\xCA\xF4\xD0\xD4")
    OVIX_DOUBLE(AskPrice4)
    OVIX_INT(AskVolume4)
    OVIX_DOUBLE(AskPrice5)
    OVIX_INT(AskVolume5)
OVIX_FIELD_END

// 行情更新时间属性
OVIX_FIELD_BEGIN(MarketDataUpdateTime, 0x3050, 44, "\xD0\xD0\xC7\xE9\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4\xCA\xF4\xD0\xD4")
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(UpdateTime, 9)
    OVIX_INT(UpdateMillisec)
OVIX_FIELD_END

// 深度行情
OVIX_FIELD_BEGIN(DepthMarketData, 0x3051, 352, "\xC9\xEE\xB6\xC8\xD0\xD0\xC7\xE9")
    OVIX_TEXT(TradingDay, 9)
    OVIX_TEXT(SettlementGroupID, 9)
    OVIX_INT(SettlementID)
    OVIX_DOUBLE(PreSettlementPrice)
    OVIX_DOUBLE(PreClosePrice)
    OVIX_DOUBLE(PreOpenInterest)
    OVIX_DOUBLE(PreDelta)
    OVIX_DOUBLE(OpenPrice)
    OVIX_DOUBLE(HighestPrice)
    OVIX_DOUBLE(LowestPrice)
    OVIX_DOUBLE(ClosePrice)
    OVIX_DOUBLE(UpperLimitPrice)
    OVIX_DOUBLE(LowerLimitPrice)
    OVIX_DOUBLE(SettlementPrice)
    OVIX_DOUBLE(CurrDelta)
    OVIX_DOUBLE(LastPrice)
    OVIX_INT(Volume)
    OVIX_DOUBLE(Turnover)
    OVIX_DOUBLE(OpenInterest)
    OVIX_DOUBLE(BidPrice1)
    OVIX_INT(BidVolume1)
    OVIX_DOUBLE(AskPrice1)
    OVIX_INT(AskVolume1)
    OVIX_DOUBLE(BidPrice2)
    OVIX_INT(BidVolume2)
    OVIX_DOUBLE(BidPrice3)
    OVIX_INT(BidVolume3)
    OVIX_DOUBLE(AskPrice2)
    OVIX_INT(AskVolume2)
    OVIX_DOUBLE(AskPrice3)
    OVIX_INT(AskVolume3)
    OVIX_DOUBLE(BidPrice4)
    OVIX_INT(BidVolume4)
    OVIX_DOUBLE(BidPrice5)
    OVIX_INT(BidVolume5)
    OVIX_DOUBLE(AskPrice4)
    OVIX_INT(AskVolume4)
    OVIX_DOUBLE(AskPrice5)
    OVIX_INT(AskVolume5)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_TEXT(UpdateTime, 9)
    OVIX_INT(UpdateMillisec)
OVIX_FIELD_END

// 订阅合约的相关信息
OVIX_FIELD_BEGIN(SpecificInstrument, 0x3052, 31, "\xB6\xA9\xD4\xC4\xBA\xCF\xD4\xBC\xB5\xC4\xCF\xE0\xB9\xD8\xD0\xC5\xCF\xA2")
    OVIX_TEXT(InstrumentID, 31)
OVIX_FIELD_END

// 申请组合
OVIX_FIELD_BEGIN(InputMarginCombAction, 0x3204, 132, "\xC9\xEA\xC7\xEB\xD7\xE9\xBA\xCF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(UserID, 16)
    OVIX_TEXT(InvestorID, 19)
    OVIX_CHAR(HedgeFlag)
    OVIX_TEXT(UserActionLocalID, 21)
    OVIX_TEXT(CombInstrumentID, 31)
    OVIX_INT(CombVolume)
    OVIX_CHAR(CombDirection)
    OVIX_TEXT(ActionLocalID, 13)
OVIX_FIELD_END

// 交易编码组合持仓查询
OVIX_FIELD_BEGIN(QryInvestorCombPosition, 0x3205, 73, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xD7\xE9\xBA\xCF\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_CHAR(HedgeFlag)
    OVIX_TEXT(CombInstrumentID, 31)
OVIX_FIELD_END

// 交易编码组合持仓
OVIX_FIELD_BEGIN(RspInvestorCombPosition, 0x3206, 112, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xD7\xE9\xBA\xCF\xB3\xD6\xB2\xD6")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_CHAR(HedgeFlag)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(CombInstrumentID, 31)
    OVIX_INT(CombPosition)
    OVIX_INT(CombFrozenPosition)
    OVIX_DOUBLE(CombFreeMargin)
OVIX_FIELD_END

// 组合规则
OVIX_FIELD_BEGIN(MarginCombinationLeg, 0x3207, 88, "\xD7\xE9\xBA\xCF\xB9\xE6\xD4\xF2")
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(CombInstrumentID, 31)
    OVIX_INT(LegID)
    OVIX_TEXT(LegInstrumentID, 31)
    OVIX_CHAR(Direction)
    OVIX_INT(LegMultiple)
    OVIX_INT(Priority)
OVIX_FIELD_END

// 交易编码单腿持仓查询
OVIX_FIELD_BEGIN(QryInvestorLegPosition, 0x3208, 73, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB5\xA5\xCD\xC8\xB3\xD6\xB2\xD6\xB2\xE9\xD1\xAF")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_CHAR(HedgeFlag)
    OVIX_TEXT(LegInstrumentID, 31)
OVIX_FIELD_END

// 交易编码单腿持仓
OVIX_FIELD_BEGIN(RspInvestorLegPosition, 0x3209, 144, "\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB\xB5\xA5\xCD\xC8\xB3\xD6\xB2\xD6")
    OVIX_TEXT(BrokerID, 11)
    OVIX_TEXT(ExchangeID, 11)
    OVIX_TEXT(InvestorID, 19)
    OVIX_CHAR(HedgeFlag)
    OVIX_TEXT(ClientID, 19)
    OVIX_TEXT(InstrumentID, 31)
    OVIX_INT(LongPosition)
    OVIX_INT(ShortPosition)
    OVIX_DOUBLE(LongMargin)
    OVIX_DOUBLE(ShortMargin)
    OVIX_INT(LongFrozenPosition)
    OVIX_INT(ShortFrozenPosition)
    OVIX_DOUBLE(LongFrozenMargin)
    OVIX_DOUBLE(ShortFrozenMargin)
OVIX_FIELD_END

#pragma pack(pop)
