# Every instruction form the assembler emits for the R3000A (integer, coprocessor 0-3
# moves, loads, stores and branches, TLB operations, FPU arithmetic), for the decoder
# sweep. Assembled, not run: the sweep test reads its disassembly.
        .set noreorder
        .set noat
        .text
sweep:
        sll $1,$2,3
        srl $1,$2,3
        sra $1,$2,3
        sllv $1,$2,$3
        srlv $1,$2,$3
        srav $1,$2,$3
        jr $4
        jalr $5,$4
        syscall 5
        break 7
        mfhi $1
        mthi $1
        mflo $1
        mtlo $1
        mult $1,$2
        multu $1,$2
        div $0,$1,$2
        divu $0,$1,$2
        add $1,$2,$3
        addu $1,$2,$3
        sub $1,$2,$3
        subu $1,$2,$3
        and $1,$2,$3
        or $1,$2,$3
        xor $1,$2,$3
        nor $1,$2,$3
        slt $1,$2,$3
        sltu $1,$2,$3
        bltz $1,sweep
        bgez $1,sweep
        bltzal $1,sweep
        bgezal $1,sweep
        j sweep
        jal sweep
        beq $1,$2,sweep
        bne $1,$2,sweep
        blez $1,sweep
        bgtz $1,sweep
        addi $1,$2,-3
        addiu $1,$2,-3
        slti $1,$2,-3
        sltiu $1,$2,-3
        andi $1,$2,0xF0F0
        ori $1,$2,0xF0F0
        xori $1,$2,0xF0F0
        lui $1,0x1234
        mfc0 $1,$12
        mtc0 $1,$14
        cfc0 $1,$2
        ctc0 $1,$2
        rfe
        tlbr
        tlbwi
        tlbwr
        tlbp
        c0 0x123
        c0 0x1000010
        bc0f sweep
        bc0t sweep
        mfc1 $1,$f2
        mtc1 $1,$f2
        cfc1 $1,$31
        ctc1 $1,$31
        bc1f sweep
        bc1t sweep
        add.s $f0,$f2,$f4
        mul.d $f0,$f2,$f4
        cvt.w.s $f0,$f2
        c.eq.s $f0,$f2
        mfc2 $1,$2
        mtc2 $1,$2
        cfc2 $1,$2
        ctc2 $1,$2
        c2 0x0180001
        c2 0x1F80001
        mfc3 $1,$2
        mtc3 $1,$2
        c3 0x10
        lb $1,-4($2)
        lh $1,-4($2)
        lwl $1,-3($2)
        lw $1,-4($2)
        lbu $1,-4($2)
        lhu $1,-4($2)
        lwr $1,-3($2)
        sb $1,-4($2)
        sh $1,-4($2)
        swl $1,-3($2)
        sw $1,-4($2)
        swr $1,-3($2)
        lwc1 $f2,8($2)
        swc1 $f2,8($2)
        lwc2 $2,8($2)
        swc2 $2,8($2)
        lwc3 $2,8($2)
        swc3 $2,8($2)
        .word 0x50000000        # beql: MIPS II, not an R3000A instruction
        .word 0x0000003F        # an undefined SPECIAL function
        .word 0x04120000        # REGIMM rt 18
        .word 0xFC000000        # primary opcode 63
